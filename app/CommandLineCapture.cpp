// The command line's captures with the whole program: overlays, the clipboard
// keeper, PNG, the image folder and the running main window. Non-interactive
// captures run without a QApplication (no widgets, fonts or windows to pay
// for); interactive ones start one for their overlay.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/CommandLine.h"
#include "app/InstanceChannel.h"
#include "app/Program.h"
#include "app/QuickCapture.h"
#include "app/ResidentClient.h"
#include "capture/ScreenCapture.h"
#include "platform/CompositorWindows.h"
#include "platform/DetachedProcess.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/Windows.h"

namespace {

// How long the command waits for its clipboard keeper to own the selection,
// and what the keeper says then.
constexpr int kClipboardReadyTimeoutMs = 5000;
constexpr char kKeeperReady = 'r';

QByteArray JpegBytes(const TBitmap& bitmap) {
  QString error;
  const QByteArray bytes = EncodeJpeg(bitmap, kJpegQuality, &error);
  if (bytes.isEmpty()) throw TCliError(error);
  return bytes;
}

QByteArray EncodeFor(const QString& path, const TBitmap& bitmap) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bitmap.Image()))
      throw TCliError(QStringLiteral("não foi possível codificar PNG: %1").arg(writer.errorString()));
    return bytes;
  }
  return JpegBytes(bitmap);
}

QByteArray PngBytes(const TBitmap& bitmap) { return EncodeFor(QStringLiteral(".png"), bitmap); }

void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  WriteFileAtomically(path, [&bytes](std::FILE* file, QString*) {
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
  });
}

// Where the clipboard keeper's complaints go: a log in the user's state
// folder ($XDG_STATE_HOME, else ~/.local/state); none when it cannot be made.
QString KeeperLogPath() {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (!QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  const QString folder = state + QStringLiteral("/lumeda-captura");
  if (!QDir().mkpath(folder)) return {};
  return folder + QStringLiteral("/clipboard.log");
}

void WriteStdout(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  FlushStandardOutput();
}

}  // namespace

// The keeper says it owns the selection through a pipe only the two share.
void KeepOnClipboard(const TBitmap& bitmap) {
  QTemporaryFile image(QDir::tempPath() + QStringLiteral("/lumeda-clipboard-XXXXXX.png"));
  image.setAutoRemove(false);
  if (!image.open() || image.write(PngBytes(bitmap)) < 0 || !image.flush())
    throw TCliError(QStringLiteral("não foi possível preparar a imagem para a área de transferência"));
  image.close();
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    QFile::remove(image.fileName());
    throw TCliError(QStringLiteral("não foi possível iniciar o processo da área de transferência"));
  }
  const auto closeRead = qScopeGuard([&ready] { ::close(ready[0]); });
  // The keeper holds nothing of ours but the pipe's writing end: a script
  // reading our output sees its end when we end, not when the keeper does.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  QString error;
  const bool started =
      StartDetached(self, {QString::fromLatin1(kServeClipboard), image.fileName(), QString::number(ready[1])},
                    ready[1], KeeperLogPath(), &error);
  ::close(ready[1]);  // from now on only the keeper holds it: its end is our end of file
  char answer = 0;
  pollfd readable{ready[0], POLLIN, 0};
  if (!started || ::poll(&readable, 1, kClipboardReadyTimeoutMs) != 1 || ::read(ready[0], &answer, 1) != 1 ||
      answer != kKeeperReady) {
    QFile::remove(image.fileName());
    throw TCliError(started ? QStringLiteral("a área de transferência não ficou com a imagem") : error);
  }
}

namespace {

// The keeper's side: owns the clipboard with the picture in imagePath
// (removed once read), says so on the pipe readyFd, and ends when another
// program takes the clipboard.
int ServeClipboard(int argc, char** argv, const QString& imagePath, const QString& readyFd) {
  bool isNumber = false;
  const int ready = readyFd.toInt(&isNumber);
  struct stat st;
  if (!isNumber || ready <= STDERR_FILENO || ::fstat(ready, &st) != 0 || !S_ISFIFO(st.st_mode))
    return kExitError;
  ::fcntl(ready, F_SETFD, FD_CLOEXEC);
  QGuiApplication app(argc, argv);
  QImage image(imagePath);
  QFile::remove(imagePath);
  if (image.isNull()) return kExitError;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setImage(image, QClipboard::Clipboard);
  QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
  });
  QElapsedTimer t;
  t.start();
  while (!clipboard->ownsClipboard() && t.elapsed() < kClipboardReadyTimeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!clipboard->ownsClipboard()) return kExitError;
  const bool told = ::write(ready, &kKeeperReady, 1) == 1;
  ::close(ready);
  return told ? app.exec() : kExitError;
}

// The scrolling capture's window exceptions, one line each.
QString ReadExceptions(const QString& path) {
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw TCliError(QStringLiteral("%1: %2").arg(path, file.errorString()));
  return QString::fromUtf8(file.readAll());
}

// The component's capture of each mode but pick (which prints a window id).
std::unique_ptr<TBitmap> CaptureMode(TScreenCapture& c, const TCliRequest& r) {
  switch (r.Mode) {
    // Immediate, also with --cursor (the interactive desktop is another mode's job).
    case TCliMode::Desktop: return c.SpeedCaptureDesktop();
    case TCliMode::All: return c.CaptureWholeDesktop();
    case TCliMode::Window: return c.CaptureActiveWindow();
    case TCliMode::Object: return c.CaptureObject();
    case TCliMode::Area: return c.CaptureSelection();
    case TCliMode::Freehand: return c.CapturePolygon();
    case TCliMode::Icon16: return c.CaptureSmallIcon();
    case TCliMode::Icon32: return c.CaptureIcon();
    case TCliMode::Icon48: return c.CaptureLargeIcon();
    case TCliMode::Size: return c.CaptureSpecificSize(r.Width, r.Height);
    case TCliMode::SizeAsk: return c.CaptureSpecificSizeSelection();
    case TCliMode::Region: return c.CaptureSpecificRegionPure(r.X, r.Y, r.Width, r.Height);
    case TCliMode::MonitorRegion: return c.CaptureSpecificRegion(r.X, r.Y, r.Width, r.Height);
    case TCliMode::Handle: {
      if (!r.KWinWindow.isEmpty()) return c.CaptureCompositorWindowById(r.KWinWindow, r.Client);
      QString text;
      return c.CaptureObjectByHWND(r.Window, text, r.Client);
    }
    case TCliMode::Scroll:
      return c.CaptureObjectByHWND_AutoScroll(r.Window, r.ScrollMode, ReadExceptions(r.ExceptionsFile));
    case TCliMode::Pick: break;
  }
  return nullptr;
}

void Deliver(const TCliRequest& r, const TBitmap& bitmap, TInstanceClient& instance, int argc, char** argv,
             int* guiStatus) {
  // A main window started for --open runs until closed: everything else first.
  std::vector<TCliOutput> outputs = r.Outputs;
  std::stable_partition(outputs.begin(), outputs.end(), [](TCliOutput o) { return o != TCliOutput::Open; });
  for (const TCliOutput output : outputs) {
    switch (output) {
      case TCliOutput::File: WriteFileAtomically(r.OutputFile, EncodeFor(r.OutputFile, bitmap)); break;
      case TCliOutput::Stdout: WriteStdout(PngBytes(bitmap)); break;
      case TCliOutput::Folder: std::printf("%s\n", qPrintable(SaveIntoImageFolder(JpegBytes(bitmap)))); break;
      case TCliOutput::Clipboard: KeepOnClipboard(bitmap); break;
      case TCliOutput::Open:
        if (instance.Found()) {
          if (!instance.Open(PngBytes(bitmap)))
            throw TCliError(QStringLiteral("a janela principal não abriu a imagem"));
        } else {
          // No main window runs: this process becomes one, with the picture in a tab.
          *guiStatus = RunMainWindow(argc, argv, std::make_unique<TBitmap>(bitmap));
        }
        break;
    }
  }
}

// The captured picture as the served request brought it.
std::unique_ptr<TBitmap> ServedPicture(const TServedCapture& served) {
  const QImage rows(reinterpret_cast<const uchar*>(served.Pixels.constData()), served.Width, served.Height,
                    served.Width * 4, QImage::Format_RGB32);
  return std::make_unique<TBitmap>(rows.copy());
}

// The windows a Wayland compositor may capture or list for us (KWin: the
// active one; sway: any); whether it does is known once the application exists.
bool CompositorMayCapture(const TCliRequest& r) {
  if (platform::WindowSystem() != platform::TWindowSystem::Wayland) return false;
  switch (r.Mode) {
    case TCliMode::Window:
    case TCliMode::Object:
    case TCliMode::Handle:
    case TCliMode::Pick: return true;
    default: return false;
  }
}

// Whether the active backend does what the mode asks of the compositor: sway
// lists the windows; KWin and GNOME have pickers of their own, and KWin names
// windows by its uuids.
bool CompositorCaptures(const TCliRequest& r) {
  switch (r.Mode) {
    case TCliMode::Window: return platform::CompositorCapturesWindows();
    case TCliMode::Object: return platform::CompositorPicksWindows() || platform::CompositorListsWindows();
    case TCliMode::Pick:
    case TCliMode::Handle: return platform::CompositorNamesWindows() || platform::CompositorListsWindows();
    default: return platform::CompositorListsWindows();
  }
}

// KWin names windows by uuids of its own: there a number names no window, elsewhere a uuid none.
void CheckWindowIdKind(const TCliRequest& r) {
  if (r.Mode != TCliMode::Handle || platform::CompositorNamesWindows() != r.KWinWindow.isEmpty()) return;
  throw TCliError(
      r.KWinWindow.isEmpty()
          ? QStringLiteral("no KDE Plasma (KWin) uma janela indica-se pelo identificador que o KWin lhe dá, "
                           "{…}, como --capture pick o escreve")
          : QStringLiteral(
                "%1 é um identificador de janela do KWin: só serve numa sessão Wayland do KDE Plasma")
                .arg(Quote(r.KWinWindow)));
}

// r captured here, or (served) by the resident instance; then delivered.
// channelSilent: a main window's channel is there but did not answer in time.
int Capture(int argc, char** argv, const TCliRequest& r, const TServedCapture* served) {
  const bool channelSilent = served && served->NoAnswer;
  TInstanceClient instance;
  TCaptureOutcome outcome;
  if (served && served->Status == TServedCapture::TStatus::Picture) {
    instance.Connect();  // for --open
    outcome.Picture = ServedPicture(*served);
    outcome.Note = served->Note;
  } else {
    QString error;
    if (!platform::ConnectDisplay(&error)) throw TCliError(error);
    // A native Wayland client learns its monitors and reaches the portal through the application.
    const bool widgets = ModeInfo(r.Mode).NeedsWidgets || r.Info ||
                         platform::WindowSystem() == platform::TWindowSystem::Wayland;
    std::unique_ptr<QApplication> app;
    if (widgets) app = std::make_unique<QApplication>(argc, argv);
    const bool opens = std::find(r.Outputs.begin(), r.Outputs.end(), TCliOutput::Open) != r.Outputs.end();
    bool hidden = false;
    outcome = CaptureInProcess(r, [&](bool hide) {
      if (!hide) return !hidden || instance.Show();
      // A main window that holds the door without answering must not get a second one beside it.
      const auto found = channelSilent ? TInstanceClient::TFound::NoAnswer : instance.Connect();
      if (found == TInstanceClient::TFound::NoAnswer && opens)
        throw TCliError(QStringLiteral("a janela principal não responde"));
      hidden = instance.Found() && !r.NoHide;
      return !hidden || instance.Hide();
    });
    if (outcome.Status != kExitCaptured || !outcome.Picture) {
      if (outcome.Status == kExitCaptured) std::printf("%s\n", qPrintable(outcome.Picked));
      return outcome.Status;
    }
  }  // a main window started for --open makes its own application
  int guiStatus = kExitCaptured;
  Deliver(r, *outcome.Picture, instance, argc, argv, &guiStatus);
  if (!outcome.Note.isEmpty()) PrintError(outcome.Note);
  return guiStatus;
}

}  // namespace

TCaptureOutcome CaptureInProcess(const TCliRequest& r, const std::function<bool(bool hide)>& mainWindow) {
  QString error;
  CheckWindowIdKind(r);
  if (ModeInfo(r.Mode).NeedsWindows && !CompositorMayCapture(r) && !platform::WindowServicesAvailable(&error))
    throw TCliError(error);
  CheckRequestOnScreen(r);  // a native Wayland client knows its monitors once the application exists
  if (CompositorMayCapture(r) && !CompositorCaptures(r) && !platform::WindowServicesAvailable(&error))
    throw TCliError(error);
  TCaptureOutcome out;
  TScreenCapture capture;
  capture.SetMonitorNum(r.Monitor);
  if (r.Mode == TCliMode::Pick && platform::CompositorNamesWindows()) {
    out.Picked = capture.LetUserPicksCompositorWindow();
    if (out.Picked.isEmpty()) out.Status = kExitCancelled;
    return out;
  }
  if (r.Mode == TCliMode::Pick) {
    const platform::WindowHandle picked = capture.LetUserPicksWindowHandle();
    // The id xdotool and xwininfo print, which handle takes: not a child inside the window.
    // (the compositor's id where it lists the windows).
    if (picked)
      out.Picked =
          QString::number(platform::CompositorListsWindows() ? picked : platform::TopLevelWindow(picked));
    if (!picked) out.Status = kExitCancelled;
    return out;
  }
  if (!mainWindow(true)) throw TCliError(QStringLiteral("a janela principal não se escondeu"));
  capture.SetAuto(false);
  capture.SetDelay(r.DelayMs);
  capture.SetShowCursor(r.Cursor);
  capture.SetShowInfoDialog(r.Info);
  try {
    out.Picture = CaptureMode(capture, r);
  } catch (...) {
    mainWindow(false);
    throw;
  }
  mainWindow(false);
  if (capture.WindowPart().Cut()) out.Note = WindowCutText(capture.WindowPart());
  if (!out.Picture) {
    out.Status = kExitCancelled;
  } else if (out.Picture->Empty()) {
    out.Picture.reset();
    // Released where it was pressed: the user selected nothing.
    if (!ModeInfo(r.Mode).SelectsByHand) throw TCliError(NoPictureText());
    out.Status = kExitCancelled;
  }
  return out;
}

std::optional<int> RunCommandLine(int argc, char** argv, const TServedCapture* served) {
  const QStringList args = Arguments(argc, argv);
  if (IsClipboardKeeper(args)) return ServeClipboard(argc, argv, args[1], args[2]);
  const TCliParse parsed = ParseCommandLine(args);
  if (const std::optional<int> answered = AnswerCommandLine(parsed)) return answered;
  if (parsed.Action == TCliAction::Resident) return RunResident(argc, argv);
  if (parsed.Action != TCliAction::Capture) return std::nullopt;
  try {
    return Capture(argc, argv, parsed.Request, served);
  } catch (const std::exception& e) {
    PrintError(QString::fromStdString(e.what()));
    return kExitError;
  }
}
