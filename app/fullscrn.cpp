#include "app/fullscrn.h"

TFullScreen* FullScreen = nullptr;

TFullScreen::TFullScreen(QWidget* parent) : QWidget(parent) { setObjectName("FullScreen"); }
