#include "app/QuickCapture.h"

#include <QFileInfo>
#include <QThread>

#include "app/InstanceChannel.h"
#include "capture/CaptureGeometry.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/ScreenPixels.h"
#include "platform/Windows.h"

namespace {

// Ours when the picture goes only to a JPEG file, no pointer is drawn, no
// form shows, no main window of ours has to hide first, and X shows the screen.
bool IsQuick(const TCliRequest& r) {
  static const QStringList kModes = {"desktop", "all", "window", "region", "monitor-region", "handle"};
  const QString suffix = QFileInfo(r.OutputFile).suffix().toLower();
  // Wayland sessions go through the rest of the program (the portal, or XWayland's refusal).
  return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && kModes.contains(r.Mode) &&
         r.Outputs == std::vector<TCliOutput>{TCliOutput::File} &&
         (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) && !r.Cursor && !r.Info &&
         (r.NoHide || !QFileInfo::exists(InstanceChannelPath()));
}

// The screen rectangle the component's capture of this mode reads; sets
// *onMonitorsOnly when what lies on no monitor must come out black.
TRect ScreenRectFor(const TCliRequest& r, bool* onMonitorsOnly) {
  *onMonitorsOnly = false;
  if (r.Mode == QLatin1String("desktop")) return MonitorRect(CaptureMonitor(r.Monitor));
  if (r.Mode == QLatin1String("all")) return platform::VirtualScreen();
  if (r.Mode == QLatin1String("window")) return platform::WindowRect(platform::ForegroundWindow());
  if (r.Mode == QLatin1String("handle")) {
    if (!platform::IsWindow(r.Window)) return {};
    return r.Client ? platform::ClientRect(r.Window) : platform::WindowRect(r.Window);
  }
  *onMonitorsOnly = true;
  if (r.Mode == QLatin1String("region")) return TRect::FromSize(r.X, r.Y, r.Width, r.Height);
  const TRect monitor = MonitorRect(CaptureMonitor(r.Monitor));  // monitor-region
  return TRect::FromSize(monitor.Left + r.X, monitor.Top + r.Y, r.Width, r.Height);
}

}  // namespace

std::optional<int> RunQuickCapture(const TCliRequest& r) try {
  if (!IsQuick(r)) return std::nullopt;
  QString error;
  if (!platform::ConnectDisplay(&error)) throw TCliError(error);
  if (!platform::ScreenPixelsUsable()) return std::nullopt;
  CheckCaptureSize(r.Width, r.Height);  // region and monitor-region, as the component checks before waiting
  if (r.DelayMs > 0) QThread::msleep(static_cast<unsigned long>(r.DelayMs));
  bool onMonitorsOnly = false;
  const TRect rect = ScreenRectFor(r, &onMonitorsOnly);
  if (rect.IsEmpty()) throw TCliError(NoPictureText());
  platform::TScreenPixels pixels;
  // A failed read: the rest of the program tries its other ways (and waits again).
  if (!platform::GrabScreenPixels(rect, &pixels)) return std::nullopt;
  if (onMonitorsOnly)
    for (const TRect& part : OffMonitorParts(rect)) pixels.FillBlack(part);
  WriteFileAtomically(r.OutputFile, [&pixels](std::FILE* file, QString* error) {
    return CompressJpeg(pixels.Rows(), kJpegQuality, file, error);
  });
  return kExitCaptured;
} catch (const std::exception& e) {
  PrintError(QString::fromStdString(e.what()));
  return kExitError;
}
