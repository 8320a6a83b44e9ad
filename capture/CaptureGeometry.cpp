/*
 * Works out which screen rectangle a capture reads, and refuses the impossible ones by throwing
 * ECaptureError with a sentence for the user. No state is kept: the monitor functions ask the
 * platform for the list on each call, so an index that was good in one call can be bad in the
 * next. A caller therefore notes NamesMonitor at the start and hands the answer to
 * CheckMonitorKept later. WindowOnScreen is WindowWithin applied to the whole screen area.
 */
#include "capture/CaptureGeometry.h"

#include <algorithm>

#include "capture/CaptureError.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/Windows.h"

int CaptureMonitor(int requested) {
  const int count = int(platform::Monitors().size());
  if (requested < 0 || requested > count - 1) return platform::MonitorFromPoint(platform::CursorPos());
  return requested;
}

bool NamesMonitor(int m) { return m >= 0 && m < int(platform::Monitors().size()); }

void CheckMonitorKept(int m, bool namedBefore) {
  // An index that was bad from the start passes, since CaptureMonitor answers those with the
  // pointer's monitor.
  if (namedBefore && !NamesMonitor(m))
    throw ECaptureError(QStringLiteral("O monitor %1 deixou de existir antes da captura.").arg(m));
}

TRect MonitorRect(int m) {
  // One list serves both the bounds check and the lookup, so a monitor unplugged in between cannot
  // make the index stale.
  const std::vector<TRect> monitors = platform::Monitors();
  if (m < 0 || m >= int(monitors.size())) return {};
  return monitors[size_t(m)];
}

void CheckCaptureSize(int64_t width, int64_t height) {
  // Empty or negative sizes pass; callers deal with those themselves.
  if (width > 0 && height > 0 && width * height > kMaxPicturePixels)
    throw ECaptureError(
        QStringLiteral("A área a capturar é demasiado grande: %1 x %2 píxeis (o máximo é %3 píxeis).")
            .arg(width)
            .arg(height)
            .arg(kMaxPicturePixels));
}

TRect CheckedRect(int64_t left, int64_t top, int64_t width, int64_t height) {
  const auto inside = [](int64_t v) { return v >= -kMaxScreenCoordinate && v <= kMaxScreenCoordinate; };
  // The sums come last: short-circuiting means they are formed only from values already within
  // 2^30, so they cannot overflow, and the casts to int below lose nothing.
  if (!inside(left) || !inside(top) || !inside(width) || !inside(height) || !inside(left + width) ||
      !inside(top + height))
    throw ECaptureError(QStringLiteral("A área a capturar (%1, %2, %3 x %4) fica fora do ecrã.")
                            .arg(left)
                            .arg(top)
                            .arg(width)
                            .arg(height));
  return TRect::FromSize(int(left), int(top), int(width), int(height));
}

std::vector<TRect> OffMonitorParts(const TRect& r) {
  std::vector<TRect> monitors;
  for (const TRect& m : platform::Monitors())
    if (const TRect on = m.Intersected(r); !on.IsEmpty()) monitors.push_back(on);
  // Horizontal bands in which the same monitors are crossed; in each, the
  // gaps between the covered spans are off the monitors.
  std::vector<int> edges{r.Top, r.Bottom};
  for (const TRect& m : monitors) edges.insert(edges.end(), {m.Top, m.Bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::vector<TRect> parts;
  // Example: r is 300 x 100 at 0,0, with monitors {0,0,100,100} and {100,0,200,50}. The edges 0,
  // 50, 100 give two bands, and the parts are {200,0,300,50} and {100,50,300,100}.
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const int top = edges[i], bottom = edges[i + 1];
    std::vector<std::pair<int, int>> spans;
    for (const TRect& m : monitors)
      if (m.Top <= top && m.Bottom >= bottom) spans.emplace_back(m.Left, m.Right);
    std::sort(spans.begin(), spans.end());
    int x = r.Left;
    for (const auto& [left, right] : spans) {
      if (left > x) parts.push_back({x - r.Left, top - r.Top, left - r.Left, bottom - r.Top});
      // The max keeps x from moving back when a mirrored or overlapping monitor ends before an
      // earlier one.
      x = std::max(x, right);
    }
    if (x < r.Right) parts.push_back({x - r.Left, top - r.Top, r.Width(), bottom - r.Top});
  }
  return parts;
}

void CheckRegionOnMonitors(const TRect& r, TPoint givenAt) {
  const std::vector<TRect> monitors = platform::Monitors();
  if (std::none_of(monitors.begin(), monitors.end(),
                   [&r](const TRect& m) { return !m.Intersected(r).IsEmpty(); }))
    throw ECaptureError(QStringLiteral("A região %1,%2,%3,%4 fica fora de todos os monitores.")
                            .arg(givenAt.X)
                            .arg(givenAt.Y)
                            .arg(r.Width())
                            .arg(r.Height()));
}

TWindowPart WindowWithin(const TRect& w, const TRect& area) {
  const TWindowPart part{w, w.Intersected(area)};
  if (!w.IsEmpty() && part.Captured.IsEmpty())
    throw ECaptureError(
        QStringLiteral(
            "A janela (%1 x %2 píxeis em %3, %4) está toda fora do ecrã: não há nada dela para capturar.")
            .arg(w.Width())
            .arg(w.Height())
            .arg(w.Left)
            .arg(w.Top));
  return part;
}

TWindowPart WindowOnScreen(const TRect& w) { return WindowWithin(w, platform::ScreenArea()); }
