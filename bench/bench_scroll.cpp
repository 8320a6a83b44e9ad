// Scrolling capture costs:
//   compare: measuring the shift between two 1920 x 1080 screenfuls of
//            text-like content (fingerprints of both, then the search);
//            goal under 5 ms;
//   capture: a whole scrolling capture of our own scroll area whose content
//            is 10 screenfuls tall, against the waits it must make (the
//            1000 ms start and every repaint wait); goal at most 1.25 x.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Bitmap.h"
#include "platform/ContentShift.h"

namespace {
uint32_t Pixel(int x, int y) {
  // Dark glyph-like marks on white lines, with blank rows between lines of text.
  const int line = y / 18, inLine = y % 18;
  if (inLine >= 14) return 0xffffffffu;
  const uint32_t h = (uint32_t(x / 7) * 2654435761u) ^ (uint32_t(line) * 40503u) ^ uint32_t(inLine * 97);
  return (h >> 13) % 5 == 0 ? 0xff202020u : 0xffffffffu;
}

TBitmap Screenful(int w, int h, int at) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = Pixel(x, y + at);
  return b;
}

void BenchCompare() {
  const TBitmap before = Screenful(1920, 1080, 0), after = Screenful(1920, 1080, 270);
  const TRect all{0, 0, 1920, 1080};
  std::vector<double> ms;
  int distance = 0;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer t;
    t.start();
    const auto fb = platform::Fingerprint(before, all, false, 50, 1870);
    const auto fa = platform::Fingerprint(after, all, false, 50, 1870);
    distance = platform::MeasureShift(before, fb, after, fa).Distance;
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  printf("compare 1920x1080: median %.2f ms, max %.2f ms (distance %d, expected 270)\n", ms[ms.size() / 2],
         ms.back(), distance);
}

void BenchCapture() {
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  area.setGeometry(100, 100, 800, 600);
  QImage content(800, 6000, QImage::Format_RGB32);
  for (int y = 0; y < content.height(); ++y)
    for (int x = 0; x < content.width(); ++x) content.setPixel(x, y, Pixel(x, y));
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(content));
  label->resize(content.size());
  area.setWidget(label);
  area.show();
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  TScreenCapture c;
  c.SetAuto(false);
  const long long waitedBefore = scrolling::RepaintWaitTotalMs;
  QElapsedTimer t;
  t.start();
  const auto result = c.CaptureObjectByHWND_AutoScroll(area.winId(), 1, QString());
  const double ms = t.nsecsElapsed() / 1e6;
  const long long waits = 1000 + scrolling::RepaintWaitTotalMs - waitedBefore;
  printf(
      "capture 800x600, content 10 screenfuls (mode 1): %.0f ms, waits %lld ms, ratio %.3f, result %dx%d "
      "%s\n",
      ms, waits, ms / double(waits), result ? result->Width() : 0, result ? result->Height() : 0,
      result && result->Image() == content ? "exact" : "DIFFERS");
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  BenchCompare();
  BenchCapture();
  return 0;
}
