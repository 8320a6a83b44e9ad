/*
 * Animates the dashed frame over the snapshot and passes mouse and key input to the derived
 * overlays. The corners become a walk of coloured pixels, then one image strip per edge, which
 * paintEvent lays over the snapshot. Drawing and erasing only change the stored strips and request
 * repaints. An erase works out its area from the current corners, so it must come before they
 * change.
 */
#include "capture/selection/SelectionOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/Raster.h"
#include "platform/Screen.h"

namespace {
constexpr QRgb kWhite = 0xffffffffu;
}

std::vector<TFramePixel> WalkSelectionFrame(int x1, int y1, int x2, int y2, uint8_t phase, uint8_t& frameMask,
                                            QRgb dark) {
  std::vector<TFramePixel> out;
  // The differences are taken in 64 bits, because two distant int coordinates could overflow an
  // int.
  out.reserve(size_t(2 * (std::abs(int64_t(x2) - x1) + std::abs(int64_t(y2) - y1))));
  frameMask = phase;
  // Starting from phase 128 the mask wraps to 1 at the first pixel: five white pixels (1 to 16)
  // are followed by three dark ones (32 to 128).
  auto framePixel = [&](int x, int y) {
    out.push_back({{x, y}, FramePixel(frameMask) ? (0xff000000u | dark) : kWhite});
  };
  LineDDA(x1, y1, x2, y1, framePixel);
  LineDDA(x2, y1, x2, y2, framePixel);
  LineDDA(x2, y2, x1, y2, framePixel);
  LineDDA(x1, y2, x1, y1, framePixel);
  return out;
}

std::vector<TFrameStrip> FrameStrips(int x1, int y1, int x2, int y2, uint8_t phase, uint8_t& frameMask,
                                     QRgb dark) {
  const std::vector<TFramePixel> walk = WalkSelectionFrame(x1, y1, x2, y2, phase, frameMask, dark);
  const size_t width = size_t(std::abs(int64_t(x2) - x1)), height = size_t(std::abs(int64_t(y2) - y1));
  std::vector<TFrameStrip> strips;
  size_t at = 0;
  // Cuts the walk back into its edges, so the lengths must follow the walk's order. A 3 x 2 frame
  // has 10 pixels, split into 3, 2, 3 and 2.
  for (const size_t length : {width, height, width, height}) {
    // An edge without pixels has no first pixel to start the box from.
    if (length == 0) continue;
    const auto first = walk.begin() + ptrdiff_t(at), last = first + ptrdiff_t(length);
    at += length;
    // Edges also run leftwards and upwards, so the box grows both ways: pixels 13, 12, 11 give
    // Left 11 and Right 14.
    TRect box{first->P.X, first->P.Y, first->P.X + 1, first->P.Y + 1};
    for (auto it = first; it != last; ++it)
      box = {std::min(box.Left, it->P.X), std::min(box.Top, it->P.Y), std::max(box.Right, it->P.X + 1),
             std::max(box.Bottom, it->P.Y + 1)};
    // A new QImage has undefined contents, but the edges are straight and one pixel thick, so the
    // walk fills the whole strip.
    QImage strip(box.Width(), box.Height(), QImage::Format_RGB32);
    if (strip.isNull()) continue;
    for (auto it = first; it != last; ++it)
      reinterpret_cast<QRgb*>(strip.scanLine(it->P.Y - box.Top))[it->P.X - box.Left] = it->Color;
    strips.push_back({QPoint(box.Left, box.Top), std::move(strip)});
  }
  return strips;
}

void PaintFrameStrips(QPainter& painter, const std::vector<TFrameStrip>& strips, qreal scale) {
  for (const TFrameStrip& s : strips) {
    // The painter works in logical units: at scale 1.5 a strip at physical 300 is drawn at 200.
    const QRectF target(s.At.x() / scale, s.At.y() / scale, s.Pixels.width() / scale,
                        s.Pixels.height() / scale);
    painter.drawImage(target, s.Pixels);
  }
}

// Each step moves the dashes two pixels along the walk: phase 128 darkens pixels 5 to 7, phase 32
// pixels 7 to 9. After 2 the shift gives 0, which restarts the cycle.
uint8_t NextFramePhase(uint8_t phase) {
  phase = uint8_t(phase >> 2);
  return phase == 0 ? 128 : phase;
}

std::vector<TRect> FrameRing(int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  // Right and bottom are exclusive, so r + 1 and b + 1 are needed to cover the frame's own last
  // column and row. Corners (10, 10) and (20, 15) give {9, 9, 21, 16}, less {11, 11, 19, 14}.
  const TRect grown{l - 1, t - 1, r + 1, b + 1};
  const TRect inner{l + 1, t + 1, r - 1, b - 1};
  // A frame too small to have an inside is repainted as one block.
  if (inner.IsEmpty()) return {grown};
  return {{grown.Left, grown.Top, grown.Right, inner.Top},
          {grown.Left, inner.Top, inner.Left, inner.Bottom},
          {inner.Right, inner.Top, grown.Right, inner.Bottom},
          {grown.Left, inner.Bottom, grown.Right, grown.Bottom}};
}

TSelectionOverlay::TSelectionOverlay(int monitor, uint8_t& frameMask, uint8_t& framePhase, QRgb dark,
                                     bool stayOnTop, QWidget* parent)
    : TSnapshotOverlay(monitor, stayOnTop, /*snapshotWaitMs=*/0, parent),
      FrameMask_(frameMask),
      FramePhase_(framePhase),
      dark_(dark) {
  // The phase is shared state that outlives an overlay, so each new one starts it afresh.
  FramePhase_ = 128;
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TSelectionOverlay::~TSelectionOverlay() = default;

void TSelectionOverlay::Timer1Timer() {
  FramePhase_ = NextFramePhase(FramePhase_);
  // Needs no erase: the corners are the same, so the new colours cover the old pixels.
  DrawSelectionFrame();
}

void TSelectionOverlay::DrawSelectionFrame() {
  frame_ = FrameStrips(X1, Y1, X2, Y2, FramePhase_, FrameMask_, dark_);
  std::vector<TRect> dirty;
  for (const TFrameStrip& s : frame_) dirty.push_back(s.Box());
  RepaintPhysical(dirty);
}

void TSelectionOverlay::EraseSelectionFrame() {
  frame_.clear();
  RepaintPhysical(FrameRing(X1, Y1, X2, Y2));
}

void TSelectionOverlay::CutSelection(const TRect& area, TPixelFormat format) {
  TBitmap cut = CopyArea(fBmp, area);
  cut.SetPixelFormat(format);
  RectBitmap = std::move(cut);
}

void TSelectionOverlay::FormKeyDown(int key) {
  // Moves the corners but not fRect. The pointer goes along so that the next mouse move, which
  // sets corners from the pointer, does not undo the step.
  auto nudge = [this](int dx, int dy) {
    EraseSelectionFrame();
    X1 += dx;
    X2 += dx;
    Y1 += dy;
    Y2 += dy;
    DrawSelectionFrame();
    const TPoint p = platform::CursorPos();
    platform::SetCursorPos({p.X + dx, p.Y + dy});
  };
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CaptureByKey(TPixelFormat::pfDevice);
      done(QDialog::Accepted);
      break;
    case Qt::Key_Left: nudge(-1, 0); break;
    case Qt::Key_Right: nudge(1, 0); break;
    case Qt::Key_Up: nudge(0, -1); break;
    case Qt::Key_Down: nudge(0, 1); break;
    case Qt::Key_F8: CloseInfoWindow(); break;
    default: break;
  }
}

void TSelectionOverlay::mousePressEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseDown(event->button(), p.X, p.Y);
}

void TSelectionOverlay::mouseMoveEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseMove(event->buttons(), p.X, p.Y);
}

void TSelectionOverlay::mouseReleaseEvent(QMouseEvent* event) {
  const TPoint p = EventPoint(event->position());
  FormMouseUp(event->button(), p.X, p.Y);
}

void TSelectionOverlay::keyPressEvent(QKeyEvent* event) {
  // The base class's handler is not called, so QDialog does not close on Escape.
  FormKeyDown(event->key());
  event->accept();
}

void TSelectionOverlay::showEvent(QShowEvent* event) {
  TSnapshotOverlay::showEvent(event);
  raise();
  activateWindow();
}

void TSelectionOverlay::paintEvent(QPaintEvent* event) {
  // The snapshot goes first and the strips on top; once frame_ is cleared, the same repaint leaves
  // the bare picture.
  TSnapshotOverlay::paintEvent(event);
  QPainter p(this);
  PaintFrameStrips(p, frame_, PhysicalScale());
}
