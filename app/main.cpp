// The program block: the quick captures here, everything else (the main
// window, interactive captures, the clipboard, PNG) in the program's library.
#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <optional>

#include "app/CommandLine.h"
#include "app/FullProgram.h"
#include "app/QuickCapture.h"
#include "app/ResidentClient.h"
#include "platform/Session.h"

namespace {
// Loads the program's library, LUMEDA_FULL_LIBRARY relative to the
// executable's own folder (in the build as once installed), and runs the
// program there. A path of its own instead of a run path: the libraries the
// executable needs at start are then not looked for in that folder first.
int RunFullProgram(int argc, char** argv, const TServedCapture* served = nullptr) {
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  const QString path = QFileInfo(self).absolutePath() + QStringLiteral("/" LUMEDA_FULL_LIBRARY);
  void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  auto* run =
      library ? reinterpret_cast<decltype(&LumedaCapturaRun)>(::dlsym(library, kFullProgramEntry)) : nullptr;
  if (!run) {
    const char* why = ::dlerror();
    PrintError(QStringLiteral("não foi possível carregar o resto do programa: %1")
                   .arg(why ? QString::fromLocal8Bit(why) : path));
    return kExitError;
  }
  return run(argc, argv, served);
}

// A capture the resident instance made: written here when this executable
// can, else by the rest of the program.
int FinishServed(int argc, char** argv, const TCliRequest& r, const TServedCapture& served) {
  switch (served.Status) {
    case TServedCapture::TStatus::Picture:
      if (!QuickOutputs(r)) return RunFullProgram(argc, argv, &served);
      try {
        DeliverQuick(r, served.Rows());
        if (!served.Note.isEmpty()) PrintError(served.Note);
        return kExitCaptured;
      } catch (const std::exception& e) {
        PrintError(QString::fromStdString(e.what()));
        return kExitError;
      }
    case TServedCapture::TStatus::Picked:
      std::printf("%s\n", qPrintable(served.Window));
      return kExitCaptured;
    case TServedCapture::TStatus::Cancelled: return kExitCancelled;
    case TServedCapture::TStatus::Failed: PrintError(served.Error); return kExitError;
    case TServedCapture::TStatus::NotServed: break;
  }
  return RunFullProgram(argc, argv, &served);
}

int Capture(int argc, char** argv, const QStringList& args, const TCliRequest& r) {
  const TServedCapture served = CaptureThroughResident(args, r);
  if (served.Status != TServedCapture::TStatus::NotServed) return FinishServed(argc, argv, r, served);
  if (const std::optional<int> status = RunQuickCapture(r, !served.NoAnswer)) return *status;
  return RunFullProgram(argc, argv, &served);
}
}  // namespace

int main(int argc, char** argv) {
  platform::PreferNativeWindowSystem();
  const QStringList args = Arguments(argc, argv);
  if (!IsClipboardKeeper(args)) {
    const TCliParse parsed = ParseCommandLine(args);
    if (const std::optional<int> status = AnswerCommandLine(parsed)) return *status;
    if (parsed.Action == TCliAction::Capture) return Capture(argc, argv, args, parsed.Request);
  }
  return RunFullProgram(argc, argv);
}
