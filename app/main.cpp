// The program block: the quick captures here, everything else (the main
// window, interactive captures, the clipboard, PNG) in the program's library.
#include <dlfcn.h>

#include <QString>
#include <optional>

#include "app/CommandLine.h"
#include "app/FullProgram.h"
#include "app/QuickCapture.h"

namespace {
// Loads the program's library (found through the executable's run path:
// beside it in the build, under the library folder once installed) and
// runs the program there.
int RunFullProgram(int argc, char** argv) {
  void* library = ::dlopen(LUMEDA_FULL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  auto* run =
      library ? reinterpret_cast<decltype(&LumedaCapturaRun)>(::dlsym(library, kFullProgramEntry)) : nullptr;
  if (!run) {
    const char* why = ::dlerror();
    PrintError(QStringLiteral("não foi possível carregar o resto do programa: %1")
                   .arg(QString::fromLocal8Bit(why ? why : LUMEDA_FULL_LIBRARY)));
    return kExitError;
  }
  return run(argc, argv);
}
}  // namespace

int main(int argc, char** argv) {
  const QStringList args = Arguments(argc, argv);
  if (!IsClipboardKeeper(args)) {
    const TCliParse parsed = ParseCommandLine(args);
    if (const std::optional<int> status = AnswerCommandLine(parsed)) return *status;
    if (parsed.Action == TCliAction::Capture)
      if (const std::optional<int> status = RunQuickCapture(parsed.Request)) return *status;
  }
  return RunFullProgram(argc, argv);
}
