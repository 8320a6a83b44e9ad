// Scrolling capture costs:
//   compare: measuring the shift between two 1920 x 1080 screenfuls of
//            text-like content (fingerprints of both, then the search);
//            goal under 5 ms;
//   capture: a whole scrolling capture of our own scroll area whose content
//            is 10 screenfuls tall, against the waits it must make (the
//            1000 ms start and every repaint wait); goal at most 1.25 x;
//   chromium: a whole scrolling capture of a web page 12 screenfuls tall in
//            Chromium (smooth scrolling on), against the waits it must make
//            plus the browser's own settling (its last painting after each
//            step); goal at most 1.3 x. In modes 0 and 1: both send the
//            browser wheel clicks, each with its own step limit.
// Arguments: the parts to run (compare, capture, chromium; all when none)
// and, for chromium, --mode=N (0 and 1 when none given).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Bitmap.h"
#include "platform/ContentShift.h"
#include "platform/Windows.h"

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
  const long long waitedBefore = scrolling::RepaintWaitTotalMs, stepsBefore = scrolling::Spent.Steps;
  QElapsedTimer t;
  t.start();
  const auto result = c.CaptureObjectByHWND_AutoScroll(area.winId(), 1, QString());
  const double ms = t.nsecsElapsed() / 1e6;
  const long long waits = 1000 + scrolling::RepaintWaitTotalMs - waitedBefore;
  printf(
      "capture 800x600, content 10 screenfuls (mode 1): %.0f ms, waits %lld ms, ratio %.3f, result %dx%d "
      "%s; %lld steps sent\n",
      ms, waits, ms / double(waits), result ? result->Width() : 0, result ? result->Height() : 0,
      result && result->Image() == content ? "exact" : "DIFFERS", scrolling::Spent.Steps - stepsBefore);
}

// The id of the visible window whose title matches, waiting up to ms.
platform::WindowHandle FindWindow(const QString& title, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QProcess p;
    p.start("sh", {"-c", "xdotool search --onlyvisible --name '^" + title + "$' | head -1"});
    p.waitForFinished(5000);
    const platform::WindowHandle w = p.readAllStandardOutput().trimmed().toULong();
    if (w) return w;
    QThread::msleep(200);
  }
  return 0;
}

void BenchChromiumCapture(platform::WindowHandle w, int mode) {
  TScreenCapture c;
  c.SetAuto(false);
  const long long waitedBefore = scrolling::RepaintWaitTotalMs, settledBefore = scrolling::SettleTotalMs;
  const scrolling::TimeSpent spentBefore = scrolling::Spent;
  QElapsedTimer t;
  t.start();
  std::unique_ptr<TBitmap> result;
  try {
    result = c.CaptureObjectByHWND_AutoScroll(w, mode, QString());
  } catch (const std::exception& e) {
    printf("chromium: %s\n", e.what());
  }
  const double ms = t.nsecsElapsed() / 1e6;
  const long long waits = 1000 + scrolling::RepaintWaitTotalMs - waitedBefore;
  const long long settle = scrolling::SettleTotalMs - settledBefore;
  printf(
      "chromium page 8400 px in a %d px view (mode %d): %.0f ms, waits %lld ms + browser settling %lld ms, "
      "ratio %.3f, result %dx%d, longest pause inside an animation %lld ms\n",
      platform::ClientRect(w).Height(), mode, ms, waits, settle, ms / double(waits + settle),
      result ? result->Width() : 0, result ? result->Height() : 0, scrolling::LongestPaintGapMs);
  const scrolling::TimeSpent& now = scrolling::Spent;
  printf(
      "  of which: quiet periods %lld ms, waiting to begin painting %lld ms, back to the start %lld ms, "
      "sideways check %lld ms, restoring %lld ms, reading %lld ms, comparing %lld ms; %lld steps sent, "
      "which began painting %lld ms after they were sent (in all); %lld screenfuls read\n",
      now.Quiet - spentBefore.Quiet, now.Grace - spentBefore.Grace, now.Start - spentBefore.Start,
      now.Sideways - spentBefore.Sideways, now.Restore - spentBefore.Restore, now.Grab - spentBefore.Grab,
      now.Measure - spentBefore.Measure, now.Steps - spentBefore.Steps, now.Latency - spentBefore.Latency,
      now.Reads - spentBefore.Reads);
}

void BenchChromium(const std::vector<int>& modes) {
  QTemporaryDir dir;
  QString html = QStringLiteral("<!doctype html><title>bench</title><body style='margin:0'>");
  for (int i = 0; i < 200; ++i)
    html += QStringLiteral("<div style='height:42px;background:hsl(%1,60%,70%)'>linha %2</div>")
                .arg((i * 37) % 360)
                .arg(i + 1);
  QFile file(dir.filePath("p.html"));
  file.open(QIODevice::WriteOnly);
  file.write(html.toUtf8());
  file.close();
  QProcess browser;
  browser.start("chromium",
                {"--user-data-dir=" + dir.filePath("perfil"), "--no-first-run", "--no-default-browser-check",
                 "--disable-gpu", "--disable-extensions", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--password-store=basic", "--test-type",
                 "--no-sandbox", "--window-position=100,50", "--window-size=900,700",
                 "file://" + dir.filePath("p.html")});
  const platform::WindowHandle w = FindWindow("bench - Chromium", 60000);
  if (!w) {
    printf("chromium: no window\n");
    return;
  }
  QThread::msleep(3000);  // the page's first paint and the browser's start-up work
  for (const int mode : modes) BenchChromiumCapture(w, mode);
  browser.kill();
  browser.waitForFinished(5000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList parts;
  std::vector<int> modes;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QLatin1String("--mode=")))
      modes.push_back(a.mid(7).toInt());
    else
      parts << a;
  }
  if (modes.empty()) modes = {0, 1};
  const auto runs = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
  if (runs("compare")) BenchCompare();
  if (runs("capture")) BenchCapture();
  if (runs("chromium")) BenchChromium(modes);
  return 0;
}
