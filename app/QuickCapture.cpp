#include "app/QuickCapture.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "app/InstanceChannel.h"
#include "capture/CaptureGeometry.h"
#include "platform/FileSave.h"
#include "platform/Jpeg.h"
#include "platform/PngCompress.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/ScreenPixels.h"
#include "platform/Windows.h"

namespace {

// Ours when the picture goes only to files (JPEG, PNG, the image folder) or
// standard output, no pointer is drawn, no form shows, no main window of
// ours has to hide first, and X shows the screen.
bool IsQuick(const TCliRequest& r, bool mainWindowAnswers) {
  // Wayland sessions go through the rest of the program (the portal, or XWayland's refusal).
  return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && ModeInfo(r.Mode).Quick && QuickOutputs(r) &&
         r.KWinWindow.isEmpty() && !r.Cursor && !r.Info &&
         (r.NoHide || !mainWindowAnswers || !QFileInfo::exists(InstanceChannelPath()));
}

bool IsPng(const QString& path) { return QFileInfo(path).suffix().toLower() == QLatin1String("png"); }

}  // namespace

bool QuickOutputs(const TCliRequest& r) {
  return std::all_of(r.Outputs.begin(), r.Outputs.end(), [](TCliOutput o) {
    return o == TCliOutput::File || o == TCliOutput::Stdout || o == TCliOutput::Folder;
  });
}

void DeliverQuick(const TCliRequest& r, const TPixelRows& rows) {
  for (const TCliOutput output : r.Outputs) {
    QString error;
    switch (output) {
      case TCliOutput::File:
        WriteFileAtomically(r.OutputFile, [&](std::FILE* file, QString* why) {
          return IsPng(r.OutputFile) ? CompressPng(rows, file, why)
                                     : CompressJpeg(rows, kJpegQuality, file, why);
        });
        break;
      case TCliOutput::Stdout:
        if (!CompressPng(rows, stdout, &error)) throw TCliError(error);
        FlushStandardOutput();
        break;
      case TCliOutput::Folder: {
        const QByteArray jpeg = CompressJpeg(rows, kJpegQuality, &error);
        if (jpeg.isEmpty()) throw TCliError(error);
        std::printf("%s\n", qPrintable(SaveIntoImageFolder(jpeg)));
        break;
      }
      default: throw TCliError(NoPictureText());  // not a quick output (see QuickOutputs)
    }
  }
}

namespace {

// The screen rectangle the component's capture of this mode reads; sets
// *onMonitorsOnly when what lies on no monitor must come out black, and
// *window to the window's part on the screen for the window modes.
TRect ScreenRectFor(const TCliRequest& r, bool* onMonitorsOnly, TWindowPart* window) {
  *onMonitorsOnly = false;
  switch (r.Mode) {
    case TCliMode::Desktop: return MonitorRect(CaptureMonitor(r.Monitor));
    case TCliMode::All: return platform::VirtualScreen();
    case TCliMode::Window:
      *window = WindowOnScreen(platform::WindowRect(platform::ForegroundWindow()));
      return window->Captured;
    case TCliMode::Handle:
      if (!platform::IsWindow(r.Window)) return {};
      *window = WindowOnScreen(r.Client ? platform::ClientRect(r.Window) : platform::WindowRect(r.Window));
      return window->Captured;
    case TCliMode::Region:
    case TCliMode::MonitorRegion: break;
    case TCliMode::Object:
    case TCliMode::Area:
    case TCliMode::Freehand:
    case TCliMode::Icon16:
    case TCliMode::Icon32:
    case TCliMode::Icon48:
    case TCliMode::Size:
    case TCliMode::SizeAsk:
    case TCliMode::Scroll:
    case TCliMode::Pick: return {};  // not quick (see IsQuick)
  }
  *onMonitorsOnly = true;
  return RequestedRegion(r);
}

}  // namespace

TRect RequestedRegion(const TCliRequest& r) {
  if (r.Mode == TCliMode::Region) return CheckedRect(r.X, r.Y, r.Width, r.Height);
  const TRect monitor = MonitorRect(CaptureMonitor(r.Monitor));  // monitor-region
  return CheckedRect(int64_t(monitor.Left) + r.X, int64_t(monitor.Top) + r.Y, r.Width, r.Height);
}

QString SaveIntoImageFolder(const QByteArray& jpeg) {
  // The folder the main window's configuration stored; read-only, so a
  // capture never waits for the main window's writes nor creates anything.
  TRegistry reg(HKEY_CURRENT_USER, TRegistry::ReadOnly);
  const QString value = QStringLiteral("Pasta");
  const QString folder =
      reg.OpenKey(QStringLiteral("Software\\Lumeda\\Lumeda Captura\\1.3"), false) && reg.ValueExists(value)
          ? reg.ReadString(value)
          : QString();
  if (folder.isEmpty())
    throw TCliError(QStringLiteral("ainda não há pasta de imagens: escolha-a em Ficheiro > Configurar"));
  if (!QFileInfo(folder).isDir())
    throw TCliError(QStringLiteral("a pasta de imagens %1 não existe").arg(Quote(folder)));
  const TSaveResult saved = SaveNewImageFile(folder, 0, jpeg);
  if (!saved.ok) throw TCliError(saved.error);
  return saved.path;
}

void CheckRequestOnScreen(const TCliRequest& r) {
  const std::vector<TRect> monitors = platform::Monitors();
  if (r.Monitor >= int(monitors.size()))
    throw TCliError(QStringLiteral("não há monitor %1 (os monitores vão de 0 a %2)")
                        .arg(r.Monitor)
                        .arg(int(monitors.size()) - 1));
  if (ModeInfo(r.Mode).Argument != TCliModeInfo::TArgument::Rect) return;
  CheckCaptureSize(r.Width, r.Height);
  CheckRegionOnMonitors(RequestedRegion(r), {r.X, r.Y});
}

QString WindowCutText(const TWindowPart& part) {
  const auto size = [](const TRect& r) {
    return QStringLiteral("%1×%2 px em (%3,%4)").arg(r.Width()).arg(r.Height()).arg(r.Left).arg(r.Top);
  };
  return QStringLiteral("a janela sai do ecrã: só se captou a parte visível, %1, dos %2 da janela")
      .arg(size(part.Captured), size(part.Whole));
}

std::optional<int> RunQuickCapture(const TCliRequest& r, bool mainWindowAnswers) try {
  if (!IsQuick(r, mainWindowAnswers)) return std::nullopt;
  QString error;
  if (!platform::ConnectDisplay(&error)) throw TCliError(error);
  if (!platform::ScreenPixelsUsable()) return std::nullopt;
  CheckRequestOnScreen(r);  // before waiting, as the component checks
  if (r.DelayMs > 0) {
    QThread::msleep(static_cast<unsigned long>(r.DelayMs));
    CheckRequestOnScreen(r);  // and again: the monitors may have changed meanwhile
  }
  bool onMonitorsOnly = false;
  TWindowPart window;
  const TRect rect = ScreenRectFor(r, &onMonitorsOnly, &window);
  if (rect.IsEmpty()) throw TCliError(NoPictureText());
  CheckCaptureSize(rect.Width(), rect.Height());
  platform::TScreenPixels pixels;
  // A failed read: the rest of the program tries its other ways (and waits again).
  if (!platform::GrabScreenPixels(rect, &pixels)) return std::nullopt;
  if (onMonitorsOnly)
    for (const TRect& part : OffMonitorParts(rect)) pixels.FillBlack(part);
  DeliverQuick(r, pixels.Rows());
  if (window.Cut()) PrintError(WindowCutText(window));
  return kExitCaptured;
} catch (const std::exception& e) {
  PrintError(QString::fromStdString(e.what()));
  return kExitError;
}
