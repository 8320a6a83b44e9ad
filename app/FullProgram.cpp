// The entry point of the program's library (see app/FullProgram.h).
#include "app/FullProgram.h"

#include <QByteArray>
#include <QString>
#include <optional>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Screen.h"
#include "platform/Session.h"

namespace {
// False with *error set when the window system Qt is about to use cannot be
// reached: Qt would end the program then with an abort and an English line.
bool WindowSystemReachable(QString* error) {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  // Platforms that need no display (offscreen, vnc …) are Qt's own business.
  if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return true;
  return platform::ConnectDisplay(error);
}
}  // namespace

extern "C" int LumedaCapturaRun(int argc, char** argv, const TServedCapture* served) {
  platform::EnableWaylandBackend();
  if (const std::optional<int> status = RunCommandLine(argc, argv, served)) return *status;
  QString error;
  if (!WindowSystemReachable(&error)) {
    PrintError(error);
    return kExitError;
  }
  return RunMainWindow(argc, argv);
}
