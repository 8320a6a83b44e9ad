#pragma once
// Internal to the scrolling capture: the window being scrolled and how one
// step of scrolling is measured.
#include <QPointer>
#include <optional>

#include "platform/Bitmap.h"
#include "platform/Geometry.h"
#include "platform/Windows.h"

class QAbstractScrollArea;
class QScrollBar;

// The scrolling capture under way.
struct TScrollSession {
  platform::WindowHandle Window = 0;
  TRect Capture;  // one screenful, screen coordinates
  TPoint Parked;  // where the pointer waits while nothing needs it
};

namespace scrolling {

// The pixels across each line (columns of a row, rows of a column) where the
// scroll marker is looked for: 50 in from each edge on wide rectangles, 20 on
// middling ones, all from `start` on small ones. From and To are inclusive.
struct MarkerBand {
  int From, To;
};
MarkerBand MarkerBandAcross(int across, int start);

// A scroll area of our own process behind window handle w (w itself, the
// area whose viewport w is, or the largest visible area inside w), else nullptr.
QAbstractScrollArea* OwnScrollArea(platform::WindowHandle w);

// The scroll bar's value, when w is a scroll area of ours.
std::optional<int> Position(platform::WindowHandle w, bool horizontal);

// Milliseconds spent in repaint waits since the program started (benchmarks
// compare a capture's time with them).
extern long long RepaintWaitTotalMs;

}  // namespace scrolling
