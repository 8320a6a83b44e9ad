#include "settings/ImageFolder.h"

QString ImageFolder;
