#pragma once
// The program's windows and its message loop.
#include <functional>
#include <memory>
#include <optional>

#include "app/CommandLine.h"

#include "platform/Bitmap.h"
#include "platform/ImageReaderLimit.h"

class TFormMain;
class TFormConfig;
class TFullScreen;
class TFormSobre;

// The four windows of the program. Create() makes them in their order (main
// window, configuration window, full-screen viewer, about window) and points
// the program-wide references (FormMain, FormConfig, FullScreen, FormSobre)
// at them; Destroy() ends them in the opposite order and clears the
// references. While they exist, Qt's own dialogs speak Portuguese and Qt's
// image readers take pictures up to the program's largest size. The program,
// the tests and the benchmarks all build their windows here.
class TProgramWindows {
 public:
  TProgramWindows();
  ~TProgramWindows();
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  void Create();
  void Destroy();

  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormConfig> config;
  std::unique_ptr<TFullScreen> fullScreen;
  std::unique_ptr<TFormSobre> sobre;

 private:
  std::optional<TImageReaderLimit> readerLimit_;
};

// Installs Qt's European Portuguese translations into the application, once;
// a string without a European form falls back to the Brazilian one.
void InstallQtTranslations();

// Hands a picture to a process of our own that keeps the clipboard
// selection until another program takes it (as xclip does), and returns once
// it owns it. Throws TCliError.
void KeepOnClipboard(const TBitmap& bitmap);

// Creates the application and the program's windows, shows the main window
// (with firstPicture in a tab of its own when given) and runs the message
// loop until the main window closes; a picture it left on the clipboard goes
// to the clipboard keeper. Returns the exit status.
int RunMainWindow(int& argc, char** argv, std::unique_ptr<TBitmap> firstPicture = nullptr);

// The program without a window, serving the command line's captures and
// --open over the main window's channel until the session ends. Only one per
// user and display: another one, or a main window, already serving makes it
// say so and end with status 2.
int RunResident(int& argc, char** argv);

// What the capture a command line asks for came to: a picture, a picked
// window (pick), or Status kExitCancelled.
struct TCaptureOutcome {
  int Status = kExitCaptured;
  std::unique_ptr<TBitmap> Picture;
  QString Picked;  // pick: the window's id as printed (a number, or KWin's uuid)
  QString Note;    // a line for standard error beside the picture (what a window capture left out)
};
// r's capture made in this process, which is connected to the display and
// has the application when the mode needs one. mainWindow(true) before the
// capture hides the program's main window, mainWindow(false) after shows it
// again; each false when it could not. Throws TCliError.
TCaptureOutcome CaptureInProcess(const TCliRequest& r, const std::function<bool(bool hide)>& mainWindow);
