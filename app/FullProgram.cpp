// The entry point of the program's library (see app/FullProgram.h).
#include "app/FullProgram.h"

#include <optional>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Session.h"

extern "C" int LumedaCapturaRun(int argc, char** argv) {
  platform::EnableWaylandBackend();
  if (const std::optional<int> status = RunCommandLine(argc, argv)) return *status;
  return RunMainWindow(argc, argv);
}
