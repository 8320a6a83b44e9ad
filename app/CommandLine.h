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
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/AppError.h"
#include "platform/FileSave.h"

enum class TCliOutput { File, Stdout, Folder, Clipboard, Open };

// The capture modes of --capture MODE. A new one gets its row in the table of
// app/CommandLine.cpp; the switches over this type name the rest.
enum class TCliMode {
  Desktop,
  All,
  Window,
  Object,
  Area,
  Freehand,
  Icon16,
  Icon32,
  Icon48,
  Size,
  SizeAsk,
  Region,
  MonitorRegion,
  Handle,
  Scroll,
  Pick,
};

// What a mode takes after its name and what it needs to run.
struct TCliModeInfo {
  enum class TArgument { None, Size, Rect, OptionalWindow, Window };
  TCliMode Mode;
  const char* Name;  // as typed after --capture
  TArgument Argument = TArgument::None;
  bool NeedsWidgets = false;   // an overlay or a form of its own: a QApplication
  bool NeedsWindows = false;   // other programs' windows (none on Wayland)
  bool DrawsPointer = false;   // takes --cursor
  bool SelectsByHand = false;  // the picture is what the user outlines with the mouse
  bool Quick = false;          // the small executable can run it (app/QuickCapture.h)
};

const TCliModeInfo& ModeInfo(TCliMode mode);
QString ModeName(TCliMode mode);
std::optional<TCliMode> ModeNamed(const QString& name);

struct TCliRequest {
  TCliMode Mode = TCliMode::Desktop;
  int X = 0, Y = 0;           // region / monitor-region
  int Width = 0, Height = 0;  // size, region / monitor-region
  unsigned long Window = 0;   // handle / scroll (0: let the user pick)
  QString KWinWindow;         // handle: KWin's id of the window instead ("{…}")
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

// Resident: the program without a window, serving the command line's
// captures (app/ResidentClient.h) until the session ends.
enum class TCliAction { RunGui, Help, Version, Capture, Resident };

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
// A window id as KWin gives it (a uuid, its braces optional), with its braces.
std::optional<QString> ParseKWinWindowId(const QString& text);
// Either kind of id, as the picker prints it.
bool IsWindowIdText(const QString& text);

// Whether the command writes to standard output, and whether that is an open
// descriptor it may write to (not closed, not read-only).
bool WritesStandardOutput(const TCliRequest& r);
bool StandardOutputUsable();
// Throws TCliError when what was written to standard output did not all get there.
void FlushStandardOutput();

// The program's arguments without its name.
QStringList Arguments(int argc, char** argv);

// The hidden way the program starts its own clipboard keeper:
//   lumeda-captura --serve-clipboard IMAGE READY-PIPE-DESCRIPTOR
inline constexpr char kServeClipboard[] = "--serve-clipboard";
bool IsClipboardKeeper(const QStringList& args);

// Prints help, the version or the arguments' error and returns the exit
// status; std::nullopt when there is a capture to run or the main window.
std::optional<int> AnswerCommandLine(const TCliParse& parsed);

// A failure of the command, told as one line on standard error.
using TCliError = EAppError;
void PrintError(const QString& text);
// A name as the messages quote it: «name».
QString Quote(const QString& s);
QString NoPictureText();

// platform's WriteFileAtomically (platform/FileSave.h), throwing TCliError.
void WriteFileAtomically(const QString& path, const TFileWriter& write);

// Runs the program's command-line side when the arguments ask for it and
// returns its exit status; std::nullopt when the main window should start.
// (With the rest of the program: app/CommandLineCapture.cpp.)
// served: what a resident instance made of the capture (app/ResidentClient.h).
struct TServedCapture;
std::optional<int> RunCommandLine(int argc, char** argv, const TServedCapture* served = nullptr);

// Exit statuses.
constexpr int kExitCaptured = 0;
constexpr int kExitCancelled = 1;
constexpr int kExitError = 2;
