// The wlroots screen copies in the screen's coordinates: each output the
// rectangle touches is copied whole and put at its monitor's place, in
// physical pixels, as the portal's picture lays the outputs out.
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/Screen.h"
#include "platform/wayland/Backend.h"
#include "platform/wlroots/ScreenCopy.h"

namespace platform::wlroots {
namespace {

// A copy of all outputs takes a few milliseconds; a compositor that takes
// this long is not going to answer.
constexpr int kCopyTimeoutMs = 5000;

struct TPlacedOutput {
  QString Name;
  TRect Rect;  // screen coordinates, physical pixels
};

// Qt's screens, named as the compositor names its outputs, at their monitors' places.
std::vector<TPlacedOutput> PlacedOutputs() {
  std::vector<TPlacedOutput> out;
  if (!qGuiApp) return out;
  const QList<QScreen*> screens = QGuiApplication::screens();
  const std::vector<TRect> monitors = wayland::Monitors();
  for (qsizetype i = 0; i < screens.size() && size_t(i) < monitors.size(); ++i)
    out.push_back({screens[i]->name(), monitors[size_t(i)]});
  return out;
}

}  // namespace

bool Chosen() { return Offered() && qgetenv("LUMEDA_WAYLAND_COPIES") != "portal"; }

bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  if (screenRect.IsEmpty() || dest.Empty()) return true;
  const TRect target = TRect::FromSize(at.X, at.Y, screenRect.Width(), screenRect.Height())
                           .Intersected({0, 0, dest.Width(), dest.Height()});
  const auto toDest = [&](const TRect& r) {
    return QRect(r.Left - screenRect.Left + at.X, r.Top - screenRect.Top + at.Y, r.Width(), r.Height());
  };
  QPainter painter(&dest.Image());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setClipRect(QRect(target.Left, target.Top, target.Width(), target.Height()));

  std::vector<TPlacedOutput> touched;
  QStringList names;
  for (const TPlacedOutput& o : PlacedOutputs())
    if (!o.Rect.Intersected(screenRect).IsEmpty()) {
      touched.push_back(o);
      names << o.Name;
    }
  std::vector<TOutputCopy> copies;
  if (!touched.empty() && !CopyOutputs(names, kCopyTimeoutMs, &copies, error)) {
    // Never leave an earlier picture's pixels where the screen's should be.
    painter.fillRect(QRect(target.Left, target.Top, target.Width(), target.Height()), Qt::black);
    return false;
  }
  // A monitor whose output's size the compositor did not tell is Qt's size
  // times Qt's whole scale, which can differ from the copy: it is stretched
  // to it, as the portal's picture is.
  for (size_t i = 0; i < copies.size(); ++i) {
    const QSize monitor(touched[i].Rect.Width(), touched[i].Rect.Height());
    if (copies[i].Picture.size() != monitor)
      copies[i].Picture = copies[i].Picture.scaled(monitor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // What lies within the outputs' bounding box but on none of them is black.
  const TRect onLayout = screenRect.Intersected(VirtualScreen());
  if (!onLayout.IsEmpty()) painter.fillRect(toDest(onLayout), Qt::black);
  for (size_t i = 0; i < copies.size(); ++i)
    painter.drawImage(toDest(touched[i].Rect).topLeft(), copies[i].Picture);
  return true;
}

}  // namespace platform::wlroots
