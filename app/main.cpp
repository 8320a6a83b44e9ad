// The program block: the command line when asked for, else the main window.
#include <optional>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Session.h"

int main(int argc, char** argv) {
  platform::PreferNativeWindowSystem();
  if (const std::optional<int> status = RunCommandLine(argc, argv)) return *status;
  return RunMainWindow(argc, argv);
}
