#pragma once
// The program's windows and its message loop.
#include <memory>

#include "platform/Bitmap.h"

// Creates the application and the four windows in their order, shows the
// main window (with firstPicture in a tab of its own when given) and runs
// the message loop until the main window closes. Returns the exit status.
int RunMainWindow(int& argc, char** argv, std::unique_ptr<TBitmap> firstPicture = nullptr);
