/*
 * Shows a frozen monitor picture, frames the object under the pointer and ends on a mouse release.
 * Points go from mouse moves to the tracker, which answers at once from window rectangles or hands
 * a probe to its worker thread; the worker's answer comes back through the GUI event queue and
 * ends in ShowHighlight. busy_ and pending_ belong to the GUI thread, while job_ and stop_ are
 * shared under mutex_. The release stores its own point and does not use the highlight.
 */
#include "capture/CaptureTheObject.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "platform/Screen.h"

namespace CaptureTheObject {
TCaptureObjectForm* CaptureObjectForm = nullptr;
}  // namespace CaptureTheObject

namespace {
// The highlight's dashes, as the rectangle selection's; it does not move.
constexpr QRgb kHighlightDark = qRgb(0, 0, 0);
constexpr uint8_t kHighlightPhase = 128;
}  // namespace

TObjectProbe ProbeObject(TPoint p, platform::WindowHandle ignore, const TRect& monitor) {
  TObjectProbe probe;
  probe.P = p;
  const platform::WindowHandle w = platform::WindowFromPoint(p, ignore);
  if (!w) {
    probe.Fallback = monitor;  // the bare desktop: the capture monitor
    return probe;
  }
  probe.Fallback = platform::WindowRect(w);
  const platform::WindowHandle top = platform::TopLevelWindow(w);
  // On the title bar or a border the object is the window itself.
  probe.AskAccessibility =
      top && platform::ClientRect(top).Contains(p) && platform::DescribeAccessibleWindow(top, &probe.Window);
  return probe;
}

TRect ObjectRect(const TObjectProbe& probe) {
  platform::AccessibleControl control;
  if (!probe.AskAccessibility || !platform::AccessibleControlAt(probe.Window, probe.P, &control))
    return probe.Fallback;
  // Never more than the window under the point holds.
  const TRect r = control.Rect.Intersected(probe.Fallback);
  // A control at 100 to 500 in a window at 100 to 400 is cut to 100 to 400; one wholly outside
  // gives the whole window.
  return r.IsEmpty() ? probe.Fallback : r;
}

// Members are built in declaration order, so worker_, declared last, starts only when the mutex,
// the job and the receiver exist.
TObjectTracker::TObjectTracker(platform::WindowHandle ignore, const TRect& monitor, bool controls,
                               std::function<void(const TRect&)> found,
                               const std::vector<platform::TCompositorWindow>* compositorWindows)
    : ignore_(ignore),
      monitor_(monitor),
      controls_(controls),
      found_(std::move(found)),
      compositorWindows_(compositorWindows),
      worker_([this] { Run(); }) {}

TObjectTracker::~TObjectTracker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the worker cannot miss it between testing the condition and going to
    // sleep.
    stop_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

// If B and C arrive while A is looked up, C overwrites B, and two lookups run instead of three.
void TObjectTracker::Track(TPoint p) {
  if (busy_)
    pending_ = p;
  else
    Begin(p);
}

// Calls found_ before returning unless the accessibility service must be asked; only then does
// busy_ stay set until Finished.
void TObjectTracker::Begin(TPoint p) {
  ++lookups_;
  if (compositorWindows_) {
    const platform::TCompositorWindow* w = platform::CompositorWindowAt(*compositorWindows_, p);
    found_(w ? w->Rect : monitor_);
    return;
  }
  TObjectProbe probe = ProbeObject(p, ignore_, monitor_);
  if (!controls_ || !probe.AskAccessibility) {
    found_(probe.Fallback);
    return;
  }
  busy_ = true;
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(probe);
  }
  wake_.notify_one();
}

void TObjectTracker::Finished(const TRect& r) {
  // Cleared before Begin, which may set it again for the waiting point.
  busy_ = false;
  found_(r);
  if (pending_) {
    const TPoint p = *pending_;
    pending_.reset();
    Begin(p);
  }
}

void TObjectTracker::Run() {
  for (;;) {
    TObjectProbe probe;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || job_; });
      // Stopping wins over a job not yet taken, so the destructor waits for one lookup at most.
      if (stop_) return;
      probe = std::move(*job_);
      job_.reset();
    }
    // Runs without the lock, so a slow program never blocks the GUI thread in Begin.
    const TRect r = ObjectRect(probe);
    // Queued to the GUI thread; dropped with receiver_ if the tracker goes first.
    QMetaObject::invokeMethod(
        &receiver_, [this, r] { Finished(r); }, Qt::QueuedConnection);
  }
}

QCursor TCaptureObjectForm::ObjectCursor() {
  return QCursor(QPixmap(QStringLiteral(":/cursors/CURSOR_1.png")), 0, 15);
}

TCaptureObjectForm::TCaptureObjectForm(int requestedMonitor, QWidget* parent)
    : TSnapshotOverlay(CaptureMonitor(requestedMonitor), /*stayOnTop=*/true,
                       /*snapshotWaitMs=*/0, parent) {
  setObjectName(QStringLiteral("CaptureObjectForm"));
  setWindowTitle(QStringLiteral("Capture Object"));
  setCursor(ObjectCursor());
  setMouseTracking(true);
  if (platform::CompositorListsWindows()) {
    std::vector<platform::TCompositorWindow> windows;
    QString error;
    if (!platform::CompositorWindows(&windows, &error)) throw ECaptureError(error);
    compositorWindows_ = std::move(windows);
  }
  // Set last: if listing the windows throws, this destructor does not run and could not clear the
  // pointer.
  CaptureTheObject::CaptureObjectForm = this;
}

const platform::TCompositorWindow* TCaptureObjectForm::PickedCompositorWindow() const {
  // nullptr also means that there is no list; ListsCompositorWindows tells the two apart.
  return compositorWindows_ ? platform::CompositorWindowAt(*compositorWindows_, released_) : nullptr;
}

TCaptureObjectForm::~TCaptureObjectForm() {
  // Goes first because it points into compositorWindows_, which the members' own order would
  // destroy before it.
  tracker_.reset();
  if (CaptureTheObject::CaptureObjectForm == this) CaptureTheObject::CaptureObjectForm = nullptr;
}

bool TCaptureObjectForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) setCursor(ObjectCursor());
  return TSnapshotOverlay::event(event);
}

void TCaptureObjectForm::showEvent(QShowEvent* event) {
  TSnapshotOverlay::showEvent(event);
  // Made at the first show, when PicksControls has its final value.
  if (!tracker_)
    tracker_ = std::make_unique<TObjectTracker>(
        winId(), MonitorRect(M), PicksControls, [this](const TRect& r) { ShowHighlight(r); },
        compositorWindows_ ? &*compositorWindows_ : nullptr);
  tracker_->Track(platform::CursorPos());
}

TPoint TCaptureObjectForm::ScreenPoint(const QMouseEvent* event) const {
  const TPoint at = EventPoint(event->position());
  const TRect monitor = MonitorRect(M);
  return {monitor.Left + at.X, monitor.Top + at.Y};
}

void TCaptureObjectForm::mouseMoveEvent(QMouseEvent* event) {
  if (tracker_) tracker_->Track(ScreenPoint(event));
}

void TCaptureObjectForm::mouseReleaseEvent(QMouseEvent* event) {
  released_ = ScreenPoint(event);
  // Read before done() hides the overlay.
  EndedFrame = platform::FrameWindow(winId());
  done(QDialog::Accepted);
}

void TCaptureObjectForm::ShowHighlight(const TRect& screenRect) {
  // highlight_ starts empty, so without the frame_ test an empty first answer would count as
  // already drawn.
  if (screenRect == highlight_ && !frame_.empty()) return;
  highlight_ = screenRect;
  std::vector<TRect> dirty;
  // The old strips are repainted too, or the previous frame would stay on the surface.
  for (const TFrameStrip& s : frame_) dirty.push_back(s.Box());
  // Just outside the object, so the frame hides none of it; kept on the monitor.
  const TRect monitor = MonitorRect(M);
  const int right = monitor.Width() - 1, bottom = monitor.Height() - 1;
  // With the monitor at 1920 and an object from 2020 to 2120, x1 is 99 and x2 is 200, around
  // columns 100 to 199. An object filling the monitor gets its frame on its own edge pixels.
  const int x1 = std::clamp(screenRect.Left - monitor.Left - 1, 0, right);
  const int y1 = std::clamp(screenRect.Top - monitor.Top - 1, 0, bottom);
  const int x2 = std::clamp(screenRect.Right - monitor.Left, 0, right);
  const int y2 = std::clamp(screenRect.Bottom - monitor.Top, 0, bottom);
  uint8_t frameMask = 0;
  frame_ = FrameStrips(x1, y1, x2, y2, kHighlightPhase, frameMask, kHighlightDark);
  for (const TFrameStrip& s : frame_) dirty.push_back(s.Box());
  RepaintPhysical(dirty);
}

void TCaptureObjectForm::paintEvent(QPaintEvent* event) {
  TSnapshotOverlay::paintEvent(event);
  QPainter p(this);
  PaintFrameStrips(p, frame_, PhysicalScale());
}
