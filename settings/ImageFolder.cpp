#include "settings/ImageFolder.h"

QString ImageFolder;

QString ImageFolderFromDirectory(const QString& directory) {
  return directory.endsWith('/') ? directory : directory + '/';
}
