#pragma once
// The program's command line: every capture operation of the component from
// a shell or a shortcut key, without the main window.
//
//   lumeda-captura --capture MODE [ARG] [options]
//
// Exit status: 0 captured (or printed), 1 cancelled by the user, 2 error with
// one line on standard error.
#include <QString>
#include <QStringList>
#include <optional>

enum class TCliOutput { File, Stdout, Folder, Clipboard, Open };

struct TCliRequest {
  QString Mode;          // "desktop", "area", "size", …
  int X = 0, Y = 0;      // region / monitor-region
  int Width = 0, Height = 0;  // size, region / monitor-region
  unsigned long Window = 0;   // handle / scroll (0: let the user pick)
  bool Client = false;        // handle: the client area only
  int ScrollMode = 0;
  QString ExceptionsFile;
  int DelayMs = 0;
  int Monitor = -1;
  bool Cursor = false;
  bool Info = false;
  bool NoHide = false;
  QString OutputFile;  // with TCliOutput::File
  std::vector<TCliOutput> Outputs;
};

enum class TCliAction { RunGui, Help, Version, Capture };

struct TCliParse {
  TCliAction Action = TCliAction::RunGui;
  TCliRequest Request;
  QString Error;  // set when the arguments are wrong
};

// Reads the arguments (without the program name). No --capture, --help or
// --version: the main window as usual.
TCliParse ParseCommandLine(const QStringList& args);

QString CommandLineHelp();

// A window id as xdotool and xwininfo print it: decimal or 0x hexadecimal.
std::optional<unsigned long> ParseWindowId(const QString& text);

// Runs the program's command-line side when the arguments ask for it and
// returns its exit status; std::nullopt when the main window should start.
std::optional<int> RunCommandLine(int argc, char** argv);

// Exit statuses.
constexpr int kExitCaptured = 0;
constexpr int kExitCancelled = 1;
constexpr int kExitError = 2;
