#include "capture/selection/SelectionOverlay.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/Raster.h"

namespace {
constexpr QRgb kWhite = 0xffffffffu;
}

std::vector<TFramePixel> WalkSelectionFrame(int x1, int y1, int x2, int y2, uint8_t phase,
                                            uint8_t& frameMask, QRgb dark) {
  std::vector<TFramePixel> out;
  frameMask = phase;
  auto framePixel = [&](int x, int y) {
    frameMask = uint8_t(frameMask << 1);
    if (frameMask == 0) frameMask = 1;
    out.push_back({{x, y}, frameMask >= 32 ? (0xff000000u | dark) : kWhite});
  };
  LineDDA(x1, y1, x2, y1, framePixel);
  LineDDA(x2, y1, x2, y2, framePixel);
  LineDDA(x2, y2, x1, y2, framePixel);
  LineDDA(x1, y2, x1, y1, framePixel);
  return out;
}

uint8_t NextFramePhase(uint8_t phase) {
  phase = uint8_t(phase >> 2);
  return phase == 0 ? 128 : phase;
}

std::vector<TRect> FrameRing(int x1, int y1, int x2, int y2) {
  const int l = std::min(x1, x2), r = std::max(x1, x2);
  const int t = std::min(y1, y2), b = std::max(y1, y2);
  const TRect grown{l - 1, t - 1, r + 1, b + 1};
  const TRect inner{l + 1, t + 1, r - 1, b - 1};
  if (inner.IsEmpty()) return {grown};
  return {{grown.Left, grown.Top, grown.Right, inner.Top},
          {grown.Left, inner.Top, inner.Left, inner.Bottom},
          {inner.Right, inner.Top, grown.Right, inner.Bottom},
          {grown.Left, inner.Bottom, grown.Right, grown.Bottom}};
}

TSelectionOverlay::TSelectionOverlay(uint8_t& frameMask, uint8_t& framePhase, QRgb dark,
                                     bool stayOnTop, QWidget* parent)
    : QDialog(parent), FrameMask_(frameMask), FramePhase_(framePhase), dark_(dark) {
  // A managed window (the window system's close command must reach it), but
  // without decorations, covering its monitor.
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  if (stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  // Every paint covers its area with the frozen picture: no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);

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
  DrawSelectionFrame();
}

void TSelectionOverlay::DrawSelectionFrame() {
  const std::vector<TFramePixel> walk = WalkSelectionFrame(X1, Y1, X2, Y2, FramePhase_, FrameMask_, dark_);
  frame_.clear();
  std::vector<TRect> dirty;
  // One strip per edge, in walking order, so that where edges overlap (a
  // frame of zero width or height) the later pixel wins as it would on a
  // canvas set pixel by pixel.
  size_t i = 0;
  const size_t edgeEnds[4] = {size_t(std::abs(int64_t(X2) - X1)),
                              size_t(std::abs(int64_t(X2) - X1) + std::abs(int64_t(Y2) - Y1)),
                              size_t(2 * std::abs(int64_t(X2) - X1) + std::abs(int64_t(Y2) - Y1)),
                              walk.size()};
  for (size_t end : edgeEnds) {
    if (i >= end) continue;
    TRect box{walk[i].P.X, walk[i].P.Y, walk[i].P.X + 1, walk[i].P.Y + 1};
    for (size_t k = i; k < end; ++k) {
      box.Left = std::min(box.Left, walk[k].P.X);
      box.Top = std::min(box.Top, walk[k].P.Y);
      box.Right = std::max(box.Right, walk[k].P.X + 1);
      box.Bottom = std::max(box.Bottom, walk[k].P.Y + 1);
    }
    QImage strip(box.Width(), box.Height(), QImage::Format_RGB32);
    for (size_t k = i; k < end; ++k)
      reinterpret_cast<QRgb*>(strip.scanLine(walk[k].P.Y - box.Top))[walk[k].P.X - box.Left] = walk[k].Color;
    frame_.push_back({QPoint(box.Left, box.Top), std::move(strip)});
    dirty.push_back(box);
    i = end;
  }
  repaintPhysical(dirty);
}

void TSelectionOverlay::EraseSelectionFrame() {
  frame_.clear();
  repaintPhysical(FrameRing(X1, Y1, X2, Y2));
}

void TSelectionOverlay::CutSelection(const TRect& area, TPixelFormat format) {
  TBitmap cut = CopyArea(fBmp, area);
  cut.SetPixelFormat(format);
  RectBitmap = std::move(cut);
}

TPoint TSelectionOverlay::EventPoint(const QPointF& logical) const {
  const qreal dpr = devicePixelRatioF();
  return {int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr))};
}

void TSelectionOverlay::keyPressEvent(QKeyEvent* event) { event->accept(); }

void TSelectionOverlay::repaintPhysical(const std::vector<TRect>& rects) {
  const qreal dpr = devicePixelRatioF();
  QRegion region;
  for (const TRect& r : rects) {
    if (r.IsEmpty()) continue;
    if (dpr == 1.0) {
      region += QRect(r.Left, r.Top, r.Width(), r.Height());
    } else {
      const int l = int(std::floor(r.Left / dpr)), t = int(std::floor(r.Top / dpr));
      const int rr = int(std::ceil(r.Right / dpr)), b = int(std::ceil(r.Bottom / dpr));
      region += QRect(l, t, rr - l, b - t);
    }
  }
  region &= rect();
  if (!region.isEmpty()) repaint(region);
}

void TSelectionOverlay::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const qreal dpr = devicePixelRatioF();
  const QImage& picture = fBmp.Image();
  const QRect pictureRect(0, 0, fBmp.Width(), fBmp.Height());
  for (const QRect& r : event->region()) {
    const QRectF source(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr);
    if (!pictureRect.contains(source.toAlignedRect())) p.fillRect(r, Qt::black);
    if (!picture.isNull()) p.drawImage(QRectF(r), picture, source);
    paintedPixels_ += qint64(std::llround(r.width() * dpr * r.height() * dpr));
  }
  for (const Strip& s : frame_) {
    const QRectF target(s.At.x() / dpr, s.At.y() / dpr, s.Pixels.width() / dpr, s.Pixels.height() / dpr);
    p.drawImage(target, s.Pixels);
  }
}
