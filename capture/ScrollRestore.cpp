// The scrolling capture's last step: the window shown where it was. Our own
// scroll areas get their scroll bars' values back; another program's window,
// whose position cannot be read, is walked down from the top until it shows
// what it showed before (left at the top when it never does).
#include <QAbstractScrollArea>
#include <QScrollBar>

#include "capture/CaptureError.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"

namespace scrolling {

void TScrollCapture::Restore() {
  TAddTime spent(Spent.Restore);
  if (!s_.Foreign) {
    c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
    c_.ScrollWindow_FullTop(s_.Window, s_.Mode, false);
    if (QAbstractScrollArea* area = OwnScrollArea(s_.Window)) {
      if (hPos_) area->horizontalScrollBar()->setValue(*hPos_);
      if (vPos_) area->verticalScrollBar()->setValue(*vPos_);
    }
    return;
  }
  try {
    c_.ScrollWindow_FullLeft(s_.Window, s_.Mode, false);
    c_.ScrollWindow_FullTop(s_.Window, s_.Mode, false);
    // Back where it was, having moved there from where the scan left it.
    if (ReadSettled().Image() == shownBefore_.Image() && last_.Image() != shownBefore_.Image()) return;
    TBitmap now = GoToStart();
    for (int k = 0; k < stepsTaken_ && now.Image() != shownBefore_.Image(); ++k) {
      StepOnce(false);
      TBitmap next = ReadSettled();
      if (next.Image() == now.Image()) break;
      now = std::move(next);
    }
    if (now.Image() != shownBefore_.Image()) GoToStart();
  } catch (const ECaptureError&) {
    // The picture is taken; a window that went away or keeps painting now
    // is simply left as it is.
  }
}

}  // namespace scrolling
