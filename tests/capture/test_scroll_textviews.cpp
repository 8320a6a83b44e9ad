// The scrolling capture on the text views of other makers' programs (GTK 3),
// end to end: every line of the text once, in order.
#include <gtest/gtest.h>
#include <algorithm>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "platform/Input.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

namespace {
void NoWait(int) {}

// The most rows of a window's border above its text that a capture leaves out.
constexpr int kTopRowsLeftOut = 10;
// yad's window border right of its text view: the columns never compared.
constexpr int kViewFrameColumns = 4;

// `count` numbered lines of `length` characters, each of its own numbers,
// none repeating along the line: a line of one word over and over would
// agree with itself shifted sideways by the word's width.
QString WriteLines(const QString& path, int count, int length) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  for (int i = 1; i <= count; ++i) {
    QByteArray line = "linha " + QByteArray::number(i) + ":";
    for (int k = 0; line.size() < length; ++k) line += ' ' + QByteArray::number((i * 7 + k * 3) % 997);
    f.write(line.left(length) + '\n');
  }
  return path;
}

// A program of another maker whose window `search` (xdotool's words) finds;
// killed at the end.
struct Program {
  Program(const QString& search, const QString& program, const QStringList& args,
          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process.setProcessEnvironment(env);
    process.start(program, args);
    fixtures::WaitFor(
        [&] {
          Window =
              testx::ShellOutput("xdotool search --onlyvisible " + search + " | head -1").trimmed().toULong();
          return Window != 0 && platform::WaitUntilViewable(Window, 0);
        },
        20000);
  }
  ~Program() {
    process.kill();
    process.waitForFinished(3000);
  }
  QProcess process;
  platform::WindowHandle Window = 0;
};

// Until the window's client area has shown the same pixels for 500 ms.
QImage Settled(platform::WindowHandle w) {
  QImage last;
  QElapsedTimer still;
  still.start();
  fixtures::WaitFor(
      [&] {
        QImage now = fixtures::Reference(platform::ClientRect(w));
        if (now != last) {
          last = std::move(now);
          still.restart();
        }
        return still.elapsed() >= 500;
      },
      15000);
  return last;
}

// The capture holds the whole text as a window tall enough to show all of
// it does: the same rows from the top down to the last line, then the same
// fixed rows (buttons, borders) at the bottom; a line missing or twice would
// shift every row after it. Columns [left, right) count:
// scroll indicators and the text cursor at the edges stay out. The scroll
// bar and a plain margin beside it may be left out of the picture, but no
// column of text.
// A capture of text wider than the view leaves the window's fixed rows out
// (its border above the text, the buttons below), so its first row may be
// one a little further down in the whole window; it ends in the view's
// right frame, `frame` columns that are not compared.
void ExpectWholeText(const QImage& result, const QImage& whole, int lines, int left, int right,
                     int frame = 0) {
  ASSERT_LE(result.width(), whole.width());
  const int shown = std::min(right, result.width() - frame);
  const auto row = [&](const QImage& image, int y) { return image.copy(left, y, shown - left, 1); };
  int bottom = 0;  // rows equal from the bottom up
  while (bottom < result.height() && bottom < whole.height() &&
         row(result, result.height() - 1 - bottom) == row(whole, whole.height() - 1 - bottom))
    ++bottom;
  int top = 0;  // the window's rows above the result's first
  while (top < kTopRowsLeftOut && row(result, 0) != row(whole, top)) ++top;
  const int text = result.height() - bottom;
  ASSERT_GT(text, 0);
  ASSERT_GE(whole.height() - bottom - top, text);
  for (int y = 0; y < text; ++y) ASSERT_TRUE(row(result, y) == row(whole, top + y)) << "row " << y;
  // A column left out shows, beside the text in the whole window, just what
  // the blank column at `right` shows.
  const auto column = [&](int x) { return whole.copy(x, top, 1, text); };
  for (int x = shown; x < right; ++x)
    ASSERT_TRUE(column(x) == column(right)) << "column " << x << " of the text was left out";
  // All the lines, at about 17 rows each, are above that.
  EXPECT_GE(text, lines * 16);
}
}  // namespace

// yad's text view (GTK 3, overlay scroll bars as by default), compared with
// a window tall enough to show the whole text (and wide enough, for lines
// longer than the view in modes 0 and 1, which step sideways too, row of
// screenfuls by row). Mode 3 steps only vertically, so long lines give a
// result as wide as the view. Wrapped lines, and long
// lines in mode 3, fill the view up to its right edge, under the vertical
// indicator: those columns count too.
TEST(ScrollTextViews, GtkTextViewCapturedWhole) {
  CaptureWaitHook = NoWait;
  struct Case {
    int lines, length, mode;
    bool wrap = false;
  };
  for (const Case k : {Case{60, 20, 0}, Case{60, 20, 1}, Case{60, 450, 3}, Case{40, 200, 0}, Case{40, 200, 1},
                       Case{7, 450, 0, true}}) {
    SCOPED_TRACE(QStringLiteral("%1 lines of %2, mode %3%4")
                     .arg(k.lines)
                     .arg(k.length)
                     .arg(k.mode)
                     .arg(k.wrap ? ", wrapped" : "")
                     .toStdString());
    QTemporaryDir dir;
    const QString file = WriteLines(dir.filePath("texto.txt"), k.lines, k.length);
    const auto yad = [&](const QString& title, const QString& geometry) {
      QStringList args{"--text-info", "--filename=" + file, "--title=" + title, "--geometry=" + geometry};
      if (k.wrap) args << QStringLiteral("--wrap");
      return std::make_unique<Program>("--name '^" + title + "$'", QStringLiteral("yad"), args);
    };
    // Lines wider than the view scroll sideways too: the whole text then
    // shows in a window as wide as the test screen allows.
    const bool wide = k.length > 20 && k.mode != 3 && !k.wrap;
    QImage whole;
    {
      const auto tall = yad(QStringLiteral("texto-inteiro"),
                            wide ? QStringLiteral("3000x1130+100+0") : QStringLiteral("500x1130+700+0"));
      ASSERT_NE(tall->Window, 0u);
      whole = Settled(tall->Window);
    }
    const auto view = yad(QStringLiteral("texto-rolar"), QStringLiteral("500x400+100+100"));
    ASSERT_NE(view->Window, 0u);
    platform::ActivateWindow(view->Window);
    Settled(view->Window);
    TScreenCapture c;
    c.SetAuto(false);
    QElapsedTimer t;
    t.start();
    const auto result = c.CaptureObjectByHWND_AutoScroll(view->Window, k.mode, QString());
    std::printf("yad, %d lines of %d, mode %d%s: %lld ms\n", k.lines, k.length, k.mode,
                k.wrap ? ", wrapped" : "", t.elapsed());
    ASSERT_NE(result, nullptr);
    // The view's frame: its last few columns.
    const int right = whole.width() - kViewFrameColumns;
    ExpectWholeText(result->Image(), whole, k.lines * (k.wrap ? 7 : 1), 0, right,
                    wide ? kViewFrameColumns : 0);
    if (HasFailure()) {
      const QString name =
          QStringLiteral("/tmp/scroll-yad-%1-%2%3").arg(k.length).arg(k.mode).arg(k.wrap ? "-wrap" : "");
      result->Image().save(name + ".png");
      whole.save(name + "-whole.png");
    }
  }
  CaptureWaitHook = nullptr;
}

namespace {
// FeatherPad, standalone (no other instance takes the file), with a home of
// its own: the user's settings never count, and what it writes on first
// start stays in the test's folder. It edits what it opens: it gets a
// read-only copy, and only the wheel, never a key. The text cursor starts
// on line `cursorLine`.
std::unique_ptr<Program> FeatherPad(const QTemporaryDir& home, const QString& name, const QString& text,
                                    const QString& cursor, const QRect& at) {
  QDir(home.path()).mkpath(name);
  const QString file = home.filePath(name + "/texto.txt");
  QFile::copy(text, file);
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
  auto p = std::make_unique<Program>("--name '/" + name + "/texto.txt'", QStringLiteral("featherpad"),
                                     QStringList{"-s", "+" + cursor, file}, env);
  if (p->Window != 0)
    testx::Shell(QStringLiteral("xdotool windowsize %1 %2 %3 windowmove %1 %4 %5")
                     .arg(p->Window)
                     .arg(at.width())
                     .arg(at.height())
                     .arg(at.x())
                     .arg(at.y()));
  return p;
}

// Whether FeatherPad's notice bar ("Root Instance", shown for 10 s after it
// starts as root, over the text) is on: a row of its translucent red.
bool ShowsNotice(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    int red = 0;
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > qGreen(p) + 60) ++red;
    }
    if (red > image.width() / 2) return true;
  }
  return false;
}
}  // namespace

// FeatherPad's text view (Qt 5, another process): every line once, in order;
// its lines wrap, so nothing scrolls sideways and nothing is stitched so.
// Its text cursor blinks at the end of a line, inside what steps are
// measured on: on the first line, and on one that every step shows for a
// while. The columns compared end before the lines' ends, where the cursor
// shows or not.
TEST(ScrollTextViews, QtTextViewCapturedWhole) {
  CaptureWaitHook = NoWait;
  constexpr int kLines = 50;
  // Menu and tool bars: the rows that tell the window has laid itself out.
  constexpr int kBarRows = 60;
  // The columns of the lines' first 18 characters, before the cursor at their end.
  constexpr int kTextColumns = 130;
  QTemporaryDir dir, home;
  const QString text = WriteLines(dir.filePath("texto.txt"), kLines, 20);
  const auto tall =
      FeatherPad(home, QStringLiteral("inteiro"), text, QStringLiteral("1,-1"), QRect(700, 0, 500, 1130));
  ASSERT_NE(tall->Window, 0u);
  QImage whole;
  ASSERT_TRUE(fixtures::WaitFor(
      [&] {
        whole = Settled(tall->Window);
        return !ShowsNotice(whole);
      },
      30000));
  const auto bars = [&](const QImage& image) { return image.copy(0, 0, image.width(), kBarRows); };
  struct Case {
    int mode;
    const char* cursor;  // line, and position in it (-1: its end)
  };
  int n = 0;
  for (const Case k : {Case{0, "1,-1"}, Case{1, "25,-1"}, Case{3, "25,-1"}}) {
    SCOPED_TRACE(QStringLiteral("mode %1, cursor at %2").arg(k.mode).arg(k.cursor).toStdString());
    const auto view = FeatherPad(home, QStringLiteral("rolar%1").arg(++n), text,
                                 QString::fromLatin1(k.cursor), QRect(100, 100, 500, 400));
    ASSERT_NE(view->Window, 0u);
    platform::ActivateWindow(view->Window);
    ASSERT_TRUE(fixtures::WaitFor(
        [&] {
          const QImage shown = fixtures::Reference(platform::ClientRect(view->Window));
          return shown.size() == QSize(500, 400) && bars(shown) == bars(whole);
        },
        10000));
    TScreenCapture c;
    c.SetAuto(false);
    QElapsedTimer t;
    t.start();
    const auto result = c.CaptureObjectByHWND_AutoScroll(view->Window, k.mode, QString());
    std::printf("FeatherPad, mode %d: %lld ms\n", k.mode, t.elapsed());
    ASSERT_NE(result, nullptr);
    EXPECT_LT(result->Width(), platform::ClientRect(view->Window).Width()) << "the scroll bar stays out";
    ExpectWholeText(result->Image(), whole, kLines, 0, kTextColumns);
    if (HasFailure()) result->Image().save(QStringLiteral("/tmp/scroll-featherpad-%1.png").arg(n));
  }
  CaptureWaitHook = nullptr;
}
