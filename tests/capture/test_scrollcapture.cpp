// The scrolling capture: its helpers, and whole captures of windows that
// scroll by moving their own pixels or by repainting everything, in other
// processes and in our own.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <limits>
#include <vector>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "capture/ScrollCapture.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/ProgramRun.h"
#include "support/ScrollFixtures.h"
#include "support/XServer.h"

using fixtures::ContentImage;
using fixtures::Geometry;
using fixtures::WindowProcess;

namespace {
std::vector<int> waits;
void RecordWait(int ms) { waits.push_back(ms); }

class ScrollCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    waits.clear();
    CaptureWaitHook = RecordWait;
    c.SetAuto(false);
  }
  void TearDown() override { CaptureWaitHook = nullptr; }
  TScreenCapture c;
};

// `lumeda-captura --capture scroll` of window w into a PNG file in dir,
// with the exception lines `exceptions` when there are any; dir is its
// runtime folder too (no main window there, and Qt has nothing to say).
fixtures::TProgramRun RunScrollCommand(platform::WindowHandle w, const QTemporaryDir& dir,
                                       const QString& exceptions = {}) {
  QStringList args{"--capture", "scroll", QString::number(w), "-o", dir.filePath("x.png")};
  if (!exceptions.isEmpty()) {
    QFile file(dir.filePath("exceptions"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exceptions.toUtf8() + "\n");
    args << "--exceptions" << file.fileName();
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", dir.path());
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  return fixtures::FinishProgram(p);
}

// How a command that must fail failed: exit 2, one line of ours, no file.
void ExpectRefused(const fixtures::TProgramRun& r, const QTemporaryDir& dir) {
  EXPECT_EQ(r.status, 2) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("lumeda-captura: ")) << r.err.toStdString();
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}

TBitmap Filled(int w, int h, QRgb fill) {
  TBitmap b(w, h);
  b.Image().fill(fill);
  return b;
}
}  // namespace

TEST(ScrollHelpers, ParseDelimitedKeepsEmptyFields) {
  struct Case {
    QString value;
    QStringList fields;
  };
  const std::vector<Case> cases = {{"a;;b", {"a", "", "b"}},
                                   {"", {""}},
                                   {"a;", {"a", ""}},
                                   {"Editor;0;0;s;s", {"Editor", "0", "0", "s", "s"}}};
  for (const Case& k : cases) {
    QStringList sl{"old"};
    TScreenCapture::ParseDelimited(sl, k.value, QStringLiteral(";"));
    EXPECT_EQ(sl, k.fields) << k.value.toStdString();
  }
}

TEST(ScrollHelpers, ExceptionLines) {
  TScreenCapture c;
  const int s = TScreenCapture::JR_GetSystemMetrics_XVScroll();
  ASSERT_GT(s, 0);
  struct Case {
    QString lines;
    int index, x1, y1, x2, y2, mode;
    bool stop;
    QString extras;
  };
  const std::vector<Case> cases = {
      {"Editor;0;0;s;s;sendkeys;blankstop", 0, 0, 0, s, s, 2, true, "sendkeys;blankstop"},
      {"Other;1;1;1;1\nEditor;3;4;5;6;bylines", 1, 3, 4, 5, 6, 1, false, "bylines"},
      {"Editor;1;2;3;4", 0, 1, 2, 3, 4, 7, false, "-"},
      {"Editor;bylines sendkeys", -1, -1, -1, -1, -1, 7, false, "-"},  // too few fields
      {"Editor;1;2;3", -1, -1, -1, -1, -1, 7, false, "-"},
      {"editor;1;2;3;4;sendkeys", -1, -1, -1, -1, -1, 7, false, "-"},  // class differs in case
  };
  for (const Case& k : cases) {
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1, mode = 7;
    bool stop = false;
    QString extras = QStringLiteral("-");
    EXPECT_EQ(c.CalcWindowExceptions("Editor", k.lines, x1, y1, x2, y2, mode, stop, extras), k.index)
        << k.lines.toStdString();
    EXPECT_EQ(std::vector<int>({x1, y1, x2, y2, mode}), std::vector<int>({k.x1, k.y1, k.x2, k.y2, k.mode}))
        << k.lines.toStdString();
    EXPECT_EQ(stop, k.stop);
    EXPECT_EQ(extras, k.extras);
  }
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, mode = 0;
  bool stop = false;
  QString extras;
  try {
    c.CalcWindowExceptions("Editor", "Editor;0;0;S;s", x1, y1, x2, y2, mode, stop, extras);
    ADD_FAILURE() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Linha de exceção de janela: \"S\" não é um número inteiro válido.");
  }
}

// Exception texts are read in one pass and have a bounded size: the longest
// allowed text of one line of fields parses (a quadratic reading would not
// finish within the test's time), a longer one is refused with a message.
TEST(ScrollHelpers, ExceptionTextsAreBoundedAndReadInOnePass) {
  TScreenCapture c;
  QString longest = QStringLiteral("Editor;1;2;3;4;");
  while (longest.size() + 2 <= (1 << 20)) longest += QStringLiteral("x;");
  QStringList fields;
  TScreenCapture::ParseDelimited(fields, longest, QStringLiteral(";"));
  EXPECT_EQ(fields.size(), 5 + (longest.size() - 15) / 2 + 1);
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0, mode = 0;
  bool stop = false;
  QString extras;
  EXPECT_EQ(c.CalcWindowExceptions("Editor", longest, x1, y1, x2, y2, mode, stop, extras), 0);
  EXPECT_EQ(x2, 3);
  const QString tooLong = longest + QStringLiteral("xx");
  EXPECT_THROW(c.CalcWindowExceptions("Editor", tooLong, x1, y1, x2, y2, mode, stop, extras), ECaptureError);
}

TEST(ScrollHelpers, MarkerOffsetLooksOnlyInsideTheBand) {
  struct Case {
    int w, h;
    QRect paint;  // non-black area
    int vertical, horizontal;
  };
  const std::vector<Case> cases = {
      {200, 200, QRect(0, 150, 200, 50), 150, 200},  // uncovered strip at the bottom
      {200, 200, QRect(0, 10, 49, 190), 200, 0},     // only left of the band: not seen
      {200, 200, QRect(60, 120, 10, 10), 120, 60},
      {80, 80, QRect(15, 30, 4, 50), 80, 15},  // narrow: 20-pixel band
      {40, 40, QRect(3, 5, 1, 1), 5, 3},       // small: no band
      {200, 200, QRect(), 200, 200},           // all black
  };
  for (const Case& k : cases) {
    TBitmap b = Filled(k.w, k.h, 0xff000000u);
    for (int y = k.paint.top(); y <= k.paint.bottom(); ++y)
      for (int x = k.paint.left(); x <= k.paint.right(); ++x) b.SetPixel(x, y, qRgb(9, 9, 9));
    EXPECT_EQ(TScreenCapture::LocateMarkerOffsetVertical(b, k.w, k.h, 0, 0), k.vertical) << k.w;
    EXPECT_EQ(TScreenCapture::LocateMarkerOffsetHorizontal(b, k.w, k.h, 0, 0), k.horizontal) << k.w;
    EXPECT_EQ(TScreenCapture::IsBlankBitmap(b, k.w, k.h), k.paint.isEmpty());
  }
}

TEST(ScrollHelpers, MarkDcPaintsTheScreenBlackOverWindows) {
  fixtures::PatternWindow w(4);
  fixtures::ShowAt(&w, QRect(100, 100, 200, 100));
  EXPECT_EQ(TScreenCapture::MarkDc(120, 110, 50, 40), 1);
  const QImage after = fixtures::Reference(TRect::FromSize(100, 100, 200, 100));
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inside = x >= 20 && x < 70 && y >= 10 && y < 50;
      ASSERT_EQ(qRgb(0, 0, 0) == after.pixel(x, y), inside) << x << "," << y;
    }
}

TEST_F(ScrollCapture, WindowMovingItsOwnPixelsGivesFirstScreenfulPlusEachStrip) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900));
  ASSERT_NE(app.Window, 0u);
  c.SetDelay(500);
  int before = 0, after = 0;
  c.SetOnBeforeCapture([&](QObject*) { ++before; });
  c.SetOnAfterCapture([&](QObject*) { ++after; });
  platform::SetCursorPos({1000, 700});
  const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, 0, QString());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), 400);
  EXPECT_EQ(result->Height(), 900);
  EXPECT_TRUE(result->Image() == ContentImage(400, 900));
  EXPECT_EQ(c.Delay(), 1000);
  EXPECT_EQ(waits, std::vector<int>({1000}));
  const TRect client = platform::ClientRect(app.Window);
  EXPECT_EQ(c.ObjectRLeft(), client.Left);
  EXPECT_EQ(c.ObjectRTop(), client.Top);
  EXPECT_EQ(c.ObjectRWidth(), 400);
  EXPECT_EQ(c.ObjectRHeight(), 300);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(c.CaptureCount, 1);
  EXPECT_EQ(platform::CursorPos(), (TPoint{1000, 700})) << "pointer back";
  // Back at the top, as before.
  EXPECT_TRUE(fixtures::Reference(client) == ContentImage(400, 300));
}

TEST_F(ScrollCapture, WindowThatCannotScrollGivesOneScreenful) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 300, 200, 300, 200));
  ASSERT_NE(app.Window, 0u);
  const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, 1, QString());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->Image() == ContentImage(300, 200));
}

// A busy program that handles a step late or drops it, and one that drops the
// first wheel event after the pointer enters: a step that moved nothing is
// not yet the end of the content, and the whole content comes back.
TEST_F(ScrollCapture, StepHandledLateOrDroppedIsNotTakenForTheEnd) {
  for (const char* behaviour : {"late", "drop", "enter"}) {
    SCOPED_TRACE(behaviour);
    WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Busy" << behaviour);
    ASSERT_NE(app.Window, 0u);
    const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, 0, QString());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Height(), 900);
    EXPECT_TRUE(result->Image() == ContentImage(400, 900));
  }
}

// An overlay scroll indicator over the bottom rows, as GTK's: it darkens
// what lies under it while the content moves, and fades when a step past the
// end bounces. The content under it comes back clear, and the faded bar at
// the end is not taken for a step that no overlap explains.
TEST_F(ScrollCapture, IndicatorFadingAfterTheLastStepGivesTheClearContent) {
  WindowProcess app(SCROLL_FIXTURE_X11,
                    Geometry(100, 100, 400, 300, 400, 900) + QStringList{"Busy", "indicator"});
  ASSERT_NE(app.Window, 0u);
  const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, 0, QString());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Height(), 900);
  EXPECT_TRUE(result->Image() == ContentImage(400, 900));
}

// Each attempt that scrolls nothing moves on to the next mode: pages (0) and
// sent keys (2) go unheard here, lines (1) are wheel clicks it obeys.
TEST_F(ScrollCapture, ModesCycleUntilOneScrolls) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "WheelOnly"
                                                                               << "wheel");
  ASSERT_NE(app.Window, 0u);
  for (const int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, mode, QString());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Image() == ContentImage(400, 900));
  }
}

TEST_F(ScrollCapture, ExceptionLineSetsRectangleAndSendsKeysToTheWindow) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Editor");
  ASSERT_NE(app.Window, 0u);
  const TRect wr = platform::WindowRect(app.Window);
  const TRect cr = platform::ClientRect(app.Window);
  const int s = TScreenCapture::JR_GetSystemMetrics_XVScroll();
  const TRect expected{wr.Left, wr.Top, wr.Right - s, wr.Bottom - s};
  ASSERT_GT(cr.Bottom, expected.Bottom) << "the rectangle ends inside the client area";
  const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, 3, "Editor;0;0;s;s;sendkeys;blankstop");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(c.ObjectRLeft(), expected.Left);
  EXPECT_EQ(c.ObjectRTop(), expected.Top);
  EXPECT_EQ(c.ObjectRWidth(), expected.Width());
  EXPECT_EQ(c.ObjectRHeight(), expected.Height());
  EXPECT_EQ(result->Width(), expected.Width());
  // The first screenful starts with the frame's top, then the content's
  // first row; the last row is the last the rectangle shows at the bottom.
  const int left = cr.Left - wr.Left, top = cr.Top - wr.Top, cut = cr.Bottom - expected.Bottom;
  ASSERT_GT(result->Height(), expected.Height() + 400);
  for (int x = left; x < result->Width(); ++x) {
    ASSERT_EQ(result->Pixel(x, top), fixtures::ContentPixel(x - left, 0)) << x;
    ASSERT_EQ(result->Pixel(x, result->Height() - 1), fixtures::ContentPixel(x - left, 900 - cut - 1)) << x;
  }
}

// Offsets that put the rectangle outside the window are refused before
// anything its size is made; the window is left as it was.
TEST_F(ScrollCapture, ExceptionLineOutsideTheWindowIsRefused) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Editor");
  ASSERT_NE(app.Window, 0u);
  for (const char* line : {"Editor;-15000;-15000;-15000;-15000", "Editor;0;0;-1;0", "Editor;-3000;0;0;0"}) {
    SCOPED_TRACE(line);
    int after = 0;
    c.SetOnAfterCapture([&](QObject*) { ++after; });
    EXPECT_THROW(c.CaptureObjectByHWND_AutoScroll(app.Window, 0, QString::fromLatin1(line)), ECaptureError);
    EXPECT_EQ(after, 0);
  }
}

// Offsets at the ends of the integers, and just past the window's edges,
// are refused with one line (none wraps around into a rectangle that looks
// right or into none at all); offsets that cut exactly the client area
// from the whole window give its whole content.
TEST(ScrollCommand, ExceptionLinesWithExtremeOffsets) {
  WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Editor");
  ASSERT_NE(app.Window, 0u);
  const TRect wr = platform::WindowRect(app.Window), cr = platform::ClientRect(app.Window);
  const auto line = [](long long x1, long long y1, long long x2, long long y2) {
    return QStringLiteral("Editor;%1;%2;%3;%4").arg(x1).arg(y1).arg(x2).arg(y2);
  };
  const long long kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  const int w = wr.Width(), h = wr.Height();
  const QStringList refused = {
      line(0, 0, 0, kMin), line(kMin, 0, 0, 0), line(kMax, 0, 0, 0), line(0, 0, 0, kMax),
      line(kMin, kMin, kMax, kMax), line(kMax, kMax, kMin, kMin), line(-1, 0, 0, 0), line(0, 0, 0, -1),
      line(w, 0, 0, 0), line(0, 0, 0, h + 1), line(w / 2, 0, w - w / 2, 0),
      line(kMax + 1LL, 0, 0, 0),  // no int at all
  };
  for (const QString& exceptions : refused) {
    SCOPED_TRACE(exceptions.toStdString());
    const QTemporaryDir dir;
    const fixtures::TProgramRun r = RunScrollCommand(app.Window, dir, exceptions);
    ExpectRefused(r, dir);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral("exceção"))) << r.err.toStdString();
  }
  const QTemporaryDir dir;
  const fixtures::TProgramRun r = RunScrollCommand(
      app.Window, dir, line(cr.Left - wr.Left, cr.Top - wr.Top, wr.Right - cr.Right, wr.Bottom - cr.Bottom));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(fixtures::Rgb32(QImage(dir.filePath("x.png"))) == ContentImage(400, 900));
}

// A window that goes away in the middle of the capture ends it at once with
// a message; nothing is stitched from what lay under it.
TEST_F(ScrollCapture, WindowClosedMidCaptureEndsItWithAMessage) {
  static WindowProcess* app = nullptr;
  WindowProcess target(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 3000));
  ASSERT_NE(target.Window, 0u);
  app = &target;
  scrolling::AfterStepHook = [](int step) {
    if (step == 3) app->Kill();
  };
  try {
    c.CaptureObjectByHWND_AutoScroll(target.Window, 0, QString());
    ADD_FAILURE() << "the capture went on";
  } catch (const ECaptureError& e) {
    EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("fechou-se"))) << e.what();
  }
  scrolling::AfterStepHook = nullptr;
  EXPECT_EQ(c.CaptureCount, 0);
}

// The window goes away, or is hidden, at the first wheel click up or down,
// in the middle of a run of clicks that goes to the top: the command ends
// with its message, and the window that lay under it, at the same place,
// gets no click.
TEST(ScrollCommand, WindowGoneMidScrollEndsItAndTheWindowBelowGetsNoClick) {
  for (const char* gone : {"close", "hide"}) {
    SCOPED_TRACE(gone);
    WindowProcess below(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Below");
    ASSERT_NE(below.Window, 0u);
    WindowProcess target(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 3000) << "Vanishing" << gone);
    ASSERT_NE(target.Window, 0u);
    const QTemporaryDir dir;
    const fixtures::TProgramRun r = RunScrollCommand(target.Window, dir);
    ExpectRefused(r, dir);
    EXPECT_TRUE(r.err.contains("durante a captura com deslocamento")) << r.err.toStdString();
    EXPECT_EQ(below.WheelClicks(), 0);
  }
}

// Two parts of a window that scroll by different distances, side by side or
// one above the other: no one distance explains the step on what the
// screenfuls share, so the capture ends with a message and makes no picture.
TEST_F(ScrollCapture, PartsScrollingByDifferentDistancesEndWithAMessage) {
  for (const char* parts : {"parallax", "parallaxrows"}) {
    SCOPED_TRACE(parts);
    WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 400, 900) << "Parallax" << parts);
    ASSERT_NE(app.Window, 0u);
    int after = 0;
    c.SetOnAfterCapture([&](QObject*) { ++after; });
    try {
      c.CaptureObjectByHWND_AutoScroll(app.Window, 0, QString());
      ADD_FAILURE() << "a picture was made";
    } catch (const ECaptureError& e) {
      EXPECT_EQ(
          QString::fromStdString(e.what()),
          QStringLiteral("A captura com deslocamento foi interrompida: não foi possível confirmar quanto "
                         "a janela se deslocou."));
    }
    EXPECT_EQ(after, 0);
    EXPECT_EQ(c.CaptureCount, 0);
    // The window did scroll: the left part, or the top one, no longer
    // shows the content's first rows.
    const TRect client = platform::ClientRect(app.Window);
    EXPECT_FALSE(fixtures::Reference(TRect::FromSize(client.Left, client.Top, 100, 100)) ==
                 ContentImage(100, 100));
  }
}

// Modes outside 0 to 3 step vertically with the wheel and never sideways.
TEST_F(ScrollCapture, ModesOutsideTheTableScrollOnlyVertically) {
  for (const int mode : {-1, 7}) {
    SCOPED_TRACE(mode);
    WindowProcess app(SCROLL_FIXTURE_X11, Geometry(100, 100, 400, 300, 900, 700));
    ASSERT_NE(app.Window, 0u);
    const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, mode, QString());
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Image() == ContentImage(400, 700));
  }
}

TEST_F(ScrollCapture, QtWindowInAnotherProcessRepaintingEverything) {
  struct Case {
    int contentWidth, contentHeight, mode;
  };
  for (const Case& k : {Case{400, 1000, 0}, Case{1000, 300, 1}}) {
    WindowProcess app(SCROLL_FIXTURE_QT, Geometry(700, 150, 400, 300, k.contentWidth, k.contentHeight));
    ASSERT_NE(app.Window, 0u);
    ASSERT_EQ(platform::ClientRect(app.Window), TRect::FromSize(700, 150, 400, 300));
    const auto result = c.CaptureObjectByHWND_AutoScroll(app.Window, k.mode, QString());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), k.contentWidth);
    EXPECT_EQ(result->Height(), k.contentHeight);
    EXPECT_TRUE(result->Image() == ContentImage(k.contentWidth, k.contentHeight)) << k.mode;
  }
}

TEST_F(ScrollCapture, OwnScrollAreaThroughItsControlRestoresItsPosition) {
  QWidget window;
  auto* area = new QScrollArea(&window);
  area->setGeometry(20, 30, 360, 260);
  area->winId();  // a control with a window of its own
  fixtures::ShowAt(&window, QRect(200, 150, 420, 320));
  const QSize viewport = area->viewport()->size();
  const QImage content = ContentImage(viewport.width(), viewport.height() * 3 + 17);
  auto* label = new QLabel;
  label->setPixmap(QPixmap::fromImage(content));
  label->resize(content.size());
  area->setWidget(label);
  testx::Pump(100);
  area->verticalScrollBar()->setValue(123);
  const auto result = c.CaptureObjectByTControlp_AutoScroll(area, 0, QString());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), content.width());
  EXPECT_EQ(result->Height(), content.height());
  EXPECT_TRUE(result->Image() == content);
  EXPECT_EQ(area->verticalScrollBar()->value(), 123);
}

TEST_F(ScrollCapture, NoWindowPickedGivesAnEmptyBitmap) {
  int after = 0;
  c.SetOnAfterCapture([&](QObject*) { ++after; });
  ModalScript driver{ModalScript::WhenShown([](QWidget* overlay) { fixtures::CloseCommand(overlay); })};
  const auto result = c.CaptureObjectByHWND_AutoScroll(0, 0, QString());
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->Empty());
  EXPECT_EQ(after, 0);
  EXPECT_EQ(c.CaptureCount, 0);
}
