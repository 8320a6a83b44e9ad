#pragma once
// Object overlay: a frozen picture of the capture monitor with the object
// pointer; the window or control under the pointer when a mouse button is
// released is what gets captured. Closing it through the window system cancels.
//
// While the pointer moves, a thin dashed frame (drawn like the selection
// frame, on the surface only, never in the picture) shows what a click would
// capture. Finding that can mean asking another program over the
// accessibility bus, so it happens off the GUI thread.
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "capture/SnapshotOverlay.h"
#include "capture/selection/SelectionOverlay.h"
#include "platform/Accessibility.h"
#include "platform/CompositorWindows.h"
#include "platform/Windows.h"

// What a click at P would capture, found in two halves: the window system's
// part on the GUI thread (ProbeObject), then the accessibility service's on
// any thread (ObjectRect).
struct TObjectProbe {
  TPoint P;
  // The window under P (a native child, or the whole window with its frame),
  // or the capture monitor over the bare desktop.
  TRect Fallback;
  // Inside a window's client area: the control there may be found by asking
  // the program that owns the window.
  bool AskAccessibility = false;
  platform::AccessibleWindow Window;
};
// ignore: our own overlay window, looked through.
TObjectProbe ProbeObject(TPoint p, platform::WindowHandle ignore, const TRect& monitor);
// The control under the point when the program reports one we can trust,
// else the fallback. Waits at most about one accessibility call's timeout.
TRect ObjectRect(const TObjectProbe& probe);

// Looks up, one at a time and off the GUI thread, what a click at the latest
// tracked point would capture; points that arrive meanwhile replace each
// other, and only the last one is looked up next.
class TObjectTracker {
 public:
  // found runs on the GUI thread with the rectangle (screen coordinates);
  // controls: false when only windows can be picked.
  // compositorWindows: where the compositor lists the windows (sway), they
  // are looked up there alone.
  TObjectTracker(platform::WindowHandle ignore, const TRect& monitor, bool controls,
                 std::function<void(const TRect&)> found,
                 const std::vector<platform::TCompositorWindow>* compositorWindows = nullptr);
  // Waits for a lookup in flight (at most about one call's timeout).
  ~TObjectTracker();
  TObjectTracker(const TObjectTracker&) = delete;
  TObjectTracker& operator=(const TObjectTracker&) = delete;

  void Track(TPoint p);
  // Lookups begun so far.
  int Lookups() const { return lookups_; }

 private:
  void Begin(TPoint p);
  void Finished(const TRect& r);
  void Run();

  platform::WindowHandle ignore_;
  TRect monitor_;
  bool controls_;
  std::function<void(const TRect&)> found_;
  const std::vector<platform::TCompositorWindow>* compositorWindows_;
  bool busy_ = false;
  std::optional<TPoint> pending_;
  int lookups_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TObjectProbe> job_;
  bool stop_ = false;
  QObject receiver_;  // answers reach the GUI thread through it
  std::thread worker_;
};

class TCaptureObjectForm : public TSnapshotOverlay {
  Q_OBJECT
 public:
  // Takes the snapshot of the capture monitor for requestedMonitor and covers
  // it; where the compositor lists the windows (sway), lists them too, while
  // they are as the snapshot shows them (throws ECaptureError when it fails).
  explicit TCaptureObjectForm(int requestedMonitor, QWidget* parent = nullptr);
  ~TCaptureObjectForm() override;

  // The overlay's outermost window as it was when it ended, so the caller can
  // wait until it is off the screen before asking what lies under the pointer.
  platform::WindowHandle EndedFrame = 0;

  // False for the window picker: the click picks a window, so the highlight
  // shows windows, never the controls inside them. Set before it is shown.
  bool PicksControls = true;

  // The object pointer (32 x 32, hot spot (0, 15)).
  static QCursor ObjectCursor();

  // The compositor's window under the release (nullptr over the bare desktop),
  // where the compositor lists the windows; then the only answer.
  bool ListsCompositorWindows() const { return compositorWindows_.has_value(); }
  const platform::TCompositorWindow* PickedCompositorWindow() const;

  // The rectangle framed now, in screen coordinates (empty before the first answer).
  TRect Highlight() const { return highlight_; }
  // Lookups of the highlight begun so far.
  int HighlightLookups() const { return tracker_ ? tracker_->Lookups() : 0; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowHighlight(const TRect& screenRect);
  TPoint ScreenPoint(const QMouseEvent* event) const;

  std::unique_ptr<TObjectTracker> tracker_;
  TRect highlight_;
  std::optional<std::vector<platform::TCompositorWindow>> compositorWindows_;
  TPoint released_;                 // screen coordinates
  std::vector<TFrameStrip> frame_;  // the highlight as drawn on the surface now
};

namespace CaptureTheObject {
extern TCaptureObjectForm* CaptureObjectForm;
}  // namespace CaptureTheObject
