// The capture component against the real X server: desktop, all monitors,
// active window, the protocol around every capture.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

#include <X11/Xlib.h>

using fixtures::PatternWindow;
using fixtures::Reference;
using fixtures::SolidWindow;

namespace {
const QColor kMainColour(255, 0, 255);

// The application's main window, which Minimize hides.
struct MainWindow {
  QMainWindow window;
  MainWindow() {
    window.setCentralWidget(new SolidWindow(kMainColour));
    fixtures::ShowAt(&window, QRect(100, 100, 400, 300));
  }
};

// Counts exact matches. rgb() of an opaque colour carries alpha 255, as pixel() does for a 32-bit
// image without alpha, so the whole value can be compared.
int CountColour(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour.rgb();
  return n;
}

// The pointer drawn at its own size with its hot spot on `pointer`.
QImage WithCursor(QImage image, const platform::CursorImage& c, QPoint pointer) {
  // The image arrives by value, so painting leaves the caller's copy alone. The temporary painter
  // ends with this statement, before the image is returned. With the pointer at (800, 450) and a
  // hot spot of (6, 4) drawing starts at (794, 446); what overhangs an edge is clipped.
  QPainter(&image).drawImage(pointer - QPoint(c.HotSpot.X, c.HotSpot.Y), c.Image);
  return image;
}

// Shared by the tests through RecordWait. SetUp empties it, and the delay test also clears it
// between its captures.
std::vector<int> waits;
void RecordWait(int ms) { waits.push_back(ms); }

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureWaitHook = RecordWait;
    waits.clear();
  }
  void TearDown() override { CaptureWaitHook = nullptr; }
};

class CaptureTwoMonitors : public Capture {
 protected:
  // This override replaces the base version, so that one is called explicitly; otherwise
  // RecordWait would stay installed after the test.
  void TearDown() override {
    testx::ResetMonitors();
    Capture::TearDown();
  }
};
}  // namespace

TEST_F(Capture, ConstructionValues) {
  TScreenCapture c;
  EXPECT_TRUE(c.Auto());
  EXPECT_EQ(c.Delay(), 500);
  EXPECT_TRUE(c.Minimize());
  EXPECT_FALSE(c.ShowCursor());
  EXPECT_TRUE(c.ShowHint());
  EXPECT_EQ(c.MonitorNum(), -1);
  EXPECT_FALSE(c.ShowInfoDialog());
  EXPECT_EQ(c.CaptureCount, 0);
  EXPECT_TRUE(c.Bitmap().Empty());
  EXPECT_EQ(c.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  // Or-ing the values gives 0 if and only if every one of them is 0.
  EXPECT_EQ(c.ObjectLeft() | c.ObjectTop() | c.ObjectWidth() | c.ObjectHeight(), 0);
  EXPECT_EQ(c.ObjectRLeft() | c.ObjectRTop() | c.ObjectRWidth() | c.ObjectRHeight(), 0);
  c.SetVersion(QStringLiteral("7.1"));
  EXPECT_EQ(c.Version(), QStringLiteral("6.0"));
}

TEST_F(Capture, DesktopWithoutTheHiddenMainWindow) {
  MainWindow main;
  // Takes no focus, so hiding the main window changes nothing else on the screen.
  PatternWindow other(3);
  other.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  fixtures::ShowAt(&other, QRect(700, 200, 300, 200));
  main.window.activateWindow();
  ASSERT_TRUE(fixtures::WaitFor([&] { return platform::ForegroundWindow() == main.window.winId(); }));

  TScreenCapture c(&main.window);
  c.SetDelay(0);
  c.SetAuto(false);
  // Each starts as the opposite of what is expected, so an event that does not fire fails the
  // test.
  bool visibleBefore = false, visibleAfter = true;
  QImage reference;
  c.SetOnBeforeCapture([&](QObject* sender) {
    EXPECT_EQ(sender, &c);
    visibleBefore = main.window.isVisible();
  });
  c.SetOnAfterCapture([&](QObject*) {
    visibleAfter = main.window.isVisible();
    // The moment matters: the main window is still hidden here, so the grab shows the same screen
    // that the capture saw. Once CaptureDesktop returns, the window is visible again.
    reference = Reference(platform::Monitors()[0]);
  });
  const auto result = c.CaptureDesktop();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(visibleBefore);
  EXPECT_FALSE(visibleAfter) << "hidden during the capture";
  EXPECT_TRUE(main.window.isVisible()) << "shown again afterwards";
  EXPECT_EQ(result->Width(), platform::Monitors()[0].Width());
  EXPECT_TRUE(result->Image() == reference);
  EXPECT_EQ(CountColour(result->Image(), kMainColour), 0);
  // Screen pixel (705, 206) is pixel (5, 6) of the window placed at (700, 200); the 3 is the
  // number that window was built with. This catches the case of both images being equally wrong.
  EXPECT_EQ(result->Pixel(700 + 5, 200 + 6), fixtures::PatternPixel(5, 6, 3));
  EXPECT_TRUE(c.Bitmap().Image() == result->Image());
  EXPECT_EQ(c.CaptureCount, 1);
  EXPECT_TRUE(waits.empty()) << "Delay 0 does not wait";
}

TEST_F(Capture, DesktopWithTheMainWindowWhenNotMinimizing) {
  MainWindow main;
  TScreenCapture c(&main.window);
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  const auto result = c.SpeedCaptureDesktop();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Pixel(150, 150), kMainColour.rgb());
  // 120000 pixels, the complete client area: nothing covers it, and neither the frame nor the rest
  // of the desktop uses the colour.
  EXPECT_EQ(CountColour(result->Image(), kMainColour), 400 * 300);
  // The foreground record is the main window's frame, relative to the image.
  const TRect frame = platform::WindowRect(main.window.winId());
  EXPECT_EQ(c.ObjectLeft(), frame.Left);
  EXPECT_EQ(c.ObjectTop(), frame.Top);
  EXPECT_EQ(c.ObjectWidth(), frame.Width());
  EXPECT_EQ(c.ObjectHeight(), frame.Height());
}

TEST_F(Capture, DelayIsWaitedAndZeroIsNot) {
  TScreenCapture c;
  c.SetAuto(false);
  for (int delay : {0, 250, -5}) {
    // Emptied on each turn, or the 250 recorded in the second turn would still be there for -5,
    // which must count as no delay.
    waits.clear();
    c.SetDelay(delay);
    ASSERT_NE(c.SpeedCaptureDesktop(), nullptr);
    if (delay > 0)
      EXPECT_EQ(waits, std::vector<int>{delay});
    else
      EXPECT_TRUE(waits.empty()) << delay;
  }
}

TEST_F(CaptureTwoMonitors, MonitorRule) {
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"B", QRect(1920, 0, 1280, 1024)}});
  PatternWindow onA(4), onB(5);
  fixtures::ShowAt(&onA, QRect(300, 300, 200, 200));
  fixtures::ShowAt(&onB, QRect(2300, 300, 200, 200));
  const QRect a(0, 0, 1920, 1080), b(1920, 0, 1280, 1024);
  struct Case {
    int monitorNum;
    TPoint pointer;
    QRect expected;
  };
  // -1 follows the pointer: x = 2500 is past 1920, hence B. 0 and 1 name a monitor and ignore the
  // pointer. 5 names no monitor, and the rule falls back to the pointer instead of failing.
  const Case cases[] = {
      {-1, {2500, 900}, b}, {-1, {100, 900}, a}, {1, {100, 100}, b},
      {0, {2500, 100}, a},  {5, {2500, 100}, b}, {5, {10, 10}, a},
  };
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  for (const Case& k : cases) {
    platform::SetCursorPos(k.pointer);
    c.SetMonitorNum(k.monitorNum);
    // With ShowCursor off, CaptureDesktop takes the picture directly and opens no overlay, so no
    // script is needed.
    const auto result = c.CaptureDesktop();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), k.expected.width()) << k.monitorNum;
    EXPECT_EQ(result->Height(), k.expected.height()) << k.monitorNum;
    EXPECT_TRUE(result->Image() == testx::GrabRoot(k.expected)) << k.monitorNum;
  }
}

TEST_F(CaptureTwoMonitors, MonitorLeftOfThePrimary) {
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"*B", QRect(1920, 0, 1280, 1024)}});
  const auto monitors = platform::Monitors();
  const int left = monitors[0].Left < 0 ? 0 : 1;
  ASSERT_EQ(monitors[size_t(left)], TRect::FromSize(-1920, 0, 1920, 1080));
  SolidWindow onA(QColor(0, 90, 200));
  fixtures::ShowAt(&onA, QRect(-1800, 200, 300, 200));
  PatternWindow active(6);
  fixtures::ShowAt(&active, QRect(100, 50, 300, 200));  // on the primary
  const TRect frame = platform::WindowRect(active.winId());

  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  c.SetMonitorNum(left);
  const auto result = c.CaptureDesktop();
  ASSERT_NE(result, nullptr);
  // The left monitor begins at the corner of the X root, so its platform x = -1920 is root x = 0.
  // The window placed at -1800 therefore shows from image column 120.
  EXPECT_TRUE(result->Image() == testx::GrabRoot(QRect(0, 0, 1920, 1080)));
  EXPECT_EQ(result->Pixel(120 + 3, 200 + 3), qRgb(0, 90, 200));
  // Measured from the image's left edge, and recorded even though the active window is on the
  // other monitor: a frame at x = 95 gives 2015, beyond the 1920 columns of the image.
  EXPECT_EQ(c.ObjectLeft(), frame.Left + 1920);
  EXPECT_EQ(c.ObjectTop(), frame.Top);
  EXPECT_EQ(c.ObjectWidth(), frame.Width());

  // All monitors: the bounding box, from the left monitor's edge.
  const auto whole = c.CaptureWholeDesktop();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->Width(), 3200);
  EXPECT_EQ(c.ObjectLeft(), frame.Left + 1920);
}

TEST_F(CaptureTwoMonitors, WholeDesktopIsTheBoundingBoxOfAllMonitors) {
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"B", QRect(1920, 0, 1280, 1024)}});
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  int before = 0, after = 0;
  c.SetOnBeforeCapture([&](QObject*) { ++before; });
  c.SetOnAfterCapture([&](QObject*) { ++after; });
  const auto result = c.CaptureWholeDesktop();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), 3200);
  // The taller monitor decides the height. B ends at 1024, so the lowest 56 rows of its columns
  // belong to no monitor and are compared with the root like the rest.
  EXPECT_EQ(result->Height(), 1080);
  EXPECT_TRUE(result->Image() == testx::GrabRoot(QRect(0, 0, 3200, 1080)));
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(c.CaptureCount, 1);
}

TEST_F(Capture, PointerDrawnWithItsHotSpotAtThePointerButNotNearTheEdges) {
  PatternWindow w(7);
  fixtures::ShowAt(&w, QRect(600, 300, 400, 300));
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetShowCursor(true);
  const TRect monitor = platform::Monitors()[0];

  platform::SetCursorPos({800, 450});
  // The window under the pointer sets its shape.
  ASSERT_TRUE(fixtures::WaitFor([] { return platform::CurrentCursor().Valid(); }));
  const platform::CursorImage cursor = platform::CurrentCursor();
  const QImage plain = Reference(monitor);
  auto result = c.SpeedCaptureDesktop();
  ASSERT_NE(result, nullptr);
  const QImage expected = WithCursor(plain, cursor, QPoint(800, 450));
  EXPECT_FALSE(expected == plain) << "the pointer changes the picture";
  EXPECT_TRUE(result->Image() == expected);

  // Too close to an edge (strict bounds: 0 excluded, 16 from right/bottom excluded).
  for (TPoint p : {TPoint{monitor.Width() - 10, 500}, TPoint{500, monitor.Height() - 16}, TPoint{0, 500},
                   TPoint{500, 0}}) {
    // The pointer is drawn for 0 < x < width - 16, and likewise for y. On a 1920 x 1080 monitor
    // the tries include x = 1910, beyond the limit 1904, and y = 1064, exactly on its limit.
    platform::SetCursorPos(p);
    testx::Pump(50);
    result = c.SpeedCaptureDesktop();
    EXPECT_TRUE(result->Image() == Reference(monitor)) << p.X << "," << p.Y;
  }
}

TEST_F(Capture, ActiveWindowIsItsFrameRectangle) {
  PatternWindow w(8);
  w.setWindowTitle(QStringLiteral("Activa"));
  fixtures::ShowAt(&w, QRect(400, 250, 320, 240));
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  c.SetObjectLeft(77);
  c.SetObjectRLeft(88);
  const TRect frame = platform::WindowRect(w.winId());
  // Without a border the frame would equal the client area, and the test could not tell which of
  // them was captured.
  ASSERT_GT(frame.Width(), 320);
  const QImage reference = Reference(frame);
  const auto result = c.CaptureActiveWindow();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), frame.Width());
  EXPECT_EQ(result->Height(), frame.Height());
  EXPECT_TRUE(result->Image() == reference);
  EXPECT_EQ(c.ObjectLeft(), 77) << "not touched";
  EXPECT_EQ(c.ObjectRLeft(), 88) << "not touched";

  EXPECT_FALSE(c.WindowPart().Cut());
  EXPECT_EQ(c.WindowPart().Whole, frame);

  // A window reaching past the screen edge: its part on the screen, nothing standing for the rest.
  w.move(platform::ToQtGlobal(TPoint{-100, 300}));
  platform::SyncWithQt();
  // The window manager carries out the move later and may adjust it, so the position is waited for
  // and read again instead of being taken as -100.
  ASSERT_TRUE(fixtures::WaitFor([&] { return platform::WindowRect(w.winId()).Left < 0; }));
  const TRect moved = platform::WindowRect(w.winId());
  ASSERT_LT(moved.Left, 0);
  const TRect visible{0, moved.Top, moved.Right, moved.Bottom};
  const auto partial = c.CaptureActiveWindow();
  ASSERT_NE(partial, nullptr);
  EXPECT_TRUE(partial->Image() == Reference(visible));
  EXPECT_EQ(c.WindowPart().Whole, moved);
  EXPECT_EQ(c.WindowPart().Captured, visible);
  // Any other capture has no window part.
  (void)c.SpeedCaptureDesktop();
  EXPECT_EQ(c.WindowPart().Whole, TRect());
}

TEST_F(Capture, ActiveWindowPointerAtItsOwnSizeWithTheHotSpotOnThePointer) {
  PatternWindow w(9);
  fixtures::ShowAt(&w, QRect(500, 300, 300, 200));
  w.setCursor(Qt::PointingHandCursor);  // a hot spot away from the picture's corner
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  c.SetShowCursor(true);
  platform::SetCursorPos({600, 380});
  // The new shape reaches the X server with a delay. A hot spot right of column 0 is the sign used
  // here for the hand being in place.
  ASSERT_TRUE(fixtures::WaitFor([] { return platform::CurrentCursor().HotSpot.X > 0; }));
  const platform::CursorImage cursor = platform::CurrentCursor();
  ASSERT_NE(cursor.Image.size(), QSize(32, 32)) << "a pointer of another size shows a stretch";
  const TRect frame = platform::WindowRect(w.winId());
  // The image starts at the frame's corner, so the pointer is shifted by it: a frame left of 495
  // gives column 105.
  const QImage expected = WithCursor(Reference(frame), cursor, QPoint(600 - frame.Left, 380 - frame.Top));
  const auto result = c.CaptureActiveWindow();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->Image() == expected);
}

TEST_F(Capture, AHiddenWindowIsNeverTheForegroundWindow) {
  QMainWindow main;
  main.setCentralWidget(new SolidWindow(Qt::magenta));
  fixtures::ShowAt(&main, QRect(300, 300, 400, 300));
  ASSERT_EQ(platform::ForegroundWindow(), main.winId());
  // Nothing else takes the focus: the window manager may keep its mark on it.
  ASSERT_TRUE(platform::HideForReal(main.winId(), [&] { main.hide(); }));
  EXPECT_NE(platform::ForegroundWindow(), main.winId());
}

TEST_F(Capture, ACaptureLargerThanAnyPictureIsRefusedWithAReason) {
  TBitmap out;
  QString error;
  // That would be 1,024,000,000 pixels. At this level a refusal is a false result plus a text,
  // with the bitmap left empty; the exception is added one level up.
  EXPECT_FALSE(platform::CopyScreen(TRect::FromSize(0, 0, 32000, 32000), &out, &error));
  EXPECT_TRUE(out.Empty()) << "nothing allocated";
  EXPECT_TRUE(error.contains(QStringLiteral("demasiado grande"))) << error.toStdString();

  // Every capture copies through GrabScreen, which turns the refusal into the
  // component's error.
  EXPECT_THROW((void)GrabScreen(TRect::FromSize(0, 0, 20000, 20000)), ECaptureError);
}

// Another program's window of one colour that the window manager leaves
// where it is put (override-redirect), also past the screen's edges.
struct PlacedWindow {
  // A connection of its own makes this a separate client for the X server, and Qt in this process
  // did not create the window.
  Display* dpy = XOpenDisplay(nullptr);
  Window w = 0;
  PlacedWindow(const TRect& r, unsigned long rgb) {
    const QPoint root = platform::ToQtGlobal(TPoint{r.Left, r.Top});
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // The server itself paints this background, so the window shows its colour without any code
    // here answering expose events.
    a.background_pixel = rgb;
    w = XCreateWindow(dpy, DefaultRootWindow(dpy), root.x(), root.y(), unsigned(r.Width()),
                      unsigned(r.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy, w);
    // Waits until the server has handled the requests, so the window exists and is mapped when the
    // constructor returns. Without it they could still sit in the connection's buffer.
    XSync(dpy, False);
  }
  ~PlacedWindow() {
    XDestroyWindow(dpy, w);
    XCloseDisplay(dpy);
  }
};

TEST_F(Capture, AWindowPastTheScreenGivesItsPartOnTheScreenAndNothingElse) {
  // There is no alpha in the value: the X pixel takes it as it is, and a QColor made from a QRgb
  // treats it as opaque, so rgb() gives 0xff3a6ea5 and matches the screen image.
  constexpr QRgb kColour = 0x3a6ea5;
  const TRect screen = platform::VirtualScreen();  // one monitor, the whole X screen
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  struct Case {
    TRect window;
    bool client;
  };
  // The first window keeps 400 - 150 = 250 columns and 300 - 80 = 220 rows on the screen; the
  // second shows 100 x 50. With no frame around such a window, asking for the client area gives
  // the same rectangle as the whole.
  const std::vector<Case> cases = {
      {TRect::FromSize(-150, -80, 400, 300), false},
      {TRect::FromSize(screen.Right - 100, screen.Bottom - 50, 400, 300), true},
      // Larger than any picture: its part on the screen is not.
      {TRect::FromSize(-100, -100, 17000, 17000), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.window.Left << "," << k.window.Top << " " << k.window.Width());
    PlacedWindow placed(k.window, kColour);
    ASSERT_EQ(platform::WindowRect(placed.w), k.window);
    const TRect visible = k.window.Intersected(screen);
    // Mapped does not mean painted: the reference is useful only once every visible pixel has the
    // colour.
    ASSERT_TRUE(fixtures::WaitFor([&] {
      return CountColour(Reference(visible), QColor(kColour)) == visible.Width() * visible.Height();
    }));
    QString text;
    const auto result = c.CaptureObjectByHWND(placed.w, text, k.client);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Image() == Reference(visible));
    EXPECT_EQ(CountColour(result->Image(), QColor(kColour)), visible.Width() * visible.Height())
        << "nothing added";
    EXPECT_EQ(c.WindowPart().Whole, k.window);
    EXPECT_EQ(c.WindowPart().Captured, visible);
    EXPECT_EQ(c.ObjectRLeft(), visible.Left);
    EXPECT_EQ(c.ObjectRWidth(), visible.Width());
  }
  // Wholly off the screen: nothing of it to capture.
  const int count = c.CaptureCount;
  // Starts 20 pixels right of the screen, so its intersection with the screen is empty. That ends
  // in an error, and the count stays put.
  PlacedWindow away(TRect::FromSize(screen.Right + 20, 100, 200, 100), kColour);
  QString text;
  EXPECT_THROW((void)c.CaptureObjectByHWND(away.w, text, false), ECaptureError);
  EXPECT_EQ(c.CaptureCount, count);
}

TEST(InfoWindow, EveryTextShowsWholeInTheFontUsed) {
  QWidget overlay;
  overlay.resize(800, 600);
  for (const char* text : kInfoTexts) {
    TfrmPosition info(&overlay);
    info.SetText(QString::fromLatin1(text));
    const QLabel* label = info.Label1;
    const QRect room = label->contentsRect();
    // Wraps the text as the label does. The result can grow beyond the rectangle passed in, which
    // is how a text that is too tall, or a word that is too long, shows up.
    const QRect needed = label->fontMetrics().boundingRect(room, Qt::TextWordWrap | label->alignment(), text);
    EXPECT_TRUE(room.contains(needed)) << text << ": needs " << needed.width() << " x " << needed.height()
                                       << ", has " << room.width() << " x " << room.height();
    EXPECT_TRUE(info.rect().contains(label->geometry())) << text;
    EXPECT_EQ(label->text(), QString::fromLatin1(text));
  }
}

TEST_F(Capture, RegionsBeyondAnyScreenCoordinateAreRefusedBeforeAnyArithmetic) {
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMinimize(false);
  struct Case {
    int x, y, width, height;
  };
  // The largest int is 2147483647, so 2147483600 + 100 would overflow. On the negative side that
  // sum fits, but taking more than 48 away from -2147483600 would not.
  for (const Case k : {Case{2147483600, 0, 100, 100}, Case{0, 2147483600, 100, 100},
                       Case{-2147483600, 0, 100, 100}, Case{0, -2147483647, 10, 10}}) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    EXPECT_THROW((void)c.CaptureSpecificRegionPure(k.x, k.y, k.width, k.height), ECaptureError);
    EXPECT_THROW((void)c.CaptureSpecificRegion(k.x, k.y, k.width, k.height), ECaptureError);
  }
  EXPECT_EQ(c.CaptureCount, 0);
}

TEST_F(Capture, ResultsAreIndependentBitmaps) {
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.ResetCaptureCount();
  auto first = c.SpeedCaptureDesktop();
  auto second = c.SpeedCaptureDesktop();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  // copy() makes separate pixels, so the fills below cannot reach the image used for comparison.
  const QImage kept = second->Image().copy();
  // Painting over one result and then freeing it must leave the other result and the component's
  // working bitmap alone, which would fail if they shared pixels.
  first->Image().fill(Qt::red);
  first.reset();
  EXPECT_TRUE(second->Image() == kept);
  EXPECT_TRUE(c.Bitmap().Image() == kept);
  second->Image().fill(Qt::blue);
  EXPECT_TRUE(c.Bitmap().Image() == kept);
  EXPECT_EQ(c.CaptureCount, 2);
  c.ResetCaptureCount();
  EXPECT_EQ(c.CaptureCount, 0);
  c.SpeedCaptureDesktop();
  EXPECT_EQ(c.CaptureCount, 1);
}

TEST_F(Capture, AutoPutsTheImageOnTheClipboard) {
  PatternWindow w(9);
  fixtures::ShowAt(&w, QRect(200, 200, 300, 300));
  QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SpeedCaptureDesktop();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("antes")) << "Auto off: untouched";

  c.SetAuto(true);
  const auto result = c.CaptureActiveWindow();
  ASSERT_NE(result, nullptr);
  // Read it back through the X server as another program would.
  QTemporaryDir dir;
  const QString file = dir.filePath("clip.png");
  QProcess xclip;
  xclip.setStandardOutputFile(file);
  xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  // The clipboard data is still held by this process, and Qt hands it over from the event loop.
  // Blocking until xclip ends would leave its request unanswered; WaitFor keeps events running
  // while it polls.
  ASSERT_TRUE(fixtures::WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
  EXPECT_EQ(xclip.exitCode(), 0);
  QImage pasted(file);
  ASSERT_FALSE(pasted.isNull());
  // Image comparison takes the format into account, and the PNG may load in another one.
  EXPECT_TRUE(pasted.convertToFormat(QImage::Format_RGB32) == result->Image());
}

TEST_F(Capture, InteractiveDesktopDrawsThePointerAfterTheClick) {
  PatternWindow w(10);
  fixtures::ShowAt(&w, QRect(300, 300, 400, 300));
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetShowCursor(true);
  c.SetShowInfoDialog(true);
  const TRect monitor = platform::Monitors()[0];
  const QImage before = Reference(monitor);
  bool infoShown = false;
  QImage expected;
  // Reads the pointer where the click left it, since the component draws it onto the snapshot
  // after the click. The background is the image from before the overlay opened.
  c.SetOnAfterCapture([&](QObject*) {
    const platform::CursorImage cur = platform::CurrentCursor();
    const TPoint p = platform::CursorPos();
    expected = WithCursor(before, cur, QPoint(p.X, p.Y));
  });
  ModalScript driver{ModalScript::WhenShown([&](QWidget* overlay) {
    EXPECT_EQ(overlay->objectName(), QStringLiteral("CaptureDesktopForm"));
    EXPECT_EQ(platform::FromQtGlobal(overlay->geometry()), monitor);
    infoShown = overlay->findChild<QWidget*>(QStringLiteral("frmPosition")) != nullptr;
    fixtures::ClickAt({500, 400});
  })};
  const auto result = c.CaptureDesktop();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(infoShown);
  // SetDelay(0) does not remove these two waits: they are separate from Delay.
  EXPECT_EQ(waits, (std::vector<int>{500, 500})) << "settle before the snapshot and after the click";
  EXPECT_TRUE(result->Image() == expected) << "the snapshot plus the pointer, no overlay or info window";
  EXPECT_EQ(c.CaptureCount, 1);
}

TEST_F(Capture, InteractiveDesktopCancelledByTheCloseCommand) {
  MainWindow main;
  TScreenCapture c(&main.window);
  c.SetDelay(0);
  c.SetAuto(false);
  // ShowCursor alone makes CaptureDesktop interactive; the overlay opens without the info window
  // being asked for.
  c.SetShowCursor(true);
  int after = 0;
  c.SetOnAfterCapture([&](QObject*) { ++after; });
  ModalScript driver{ModalScript::WhenShown([](QWidget* overlay) { fixtures::CloseCommand(overlay); })};
  EXPECT_EQ(c.CaptureDesktop(), nullptr);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(c.CaptureCount, 0);
  EXPECT_TRUE(c.Bitmap().Empty());
  EXPECT_TRUE(main.window.isVisible()) << "shown again on the cancel path too";
}

TEST_F(Capture, MainWindowShownAgainWhenTheCaptureFails) {
  MainWindow main;
  TScreenCapture c(&main.window);
  c.SetDelay(0);
  // The handler runs while the main window is hidden, so its exception leaves the capture midway.
  // The window must come back during unwinding, and the exception must reach the caller with its
  // type intact.
  c.SetOnAfterCapture([](QObject*) { throw std::runtime_error("falhou"); });
  EXPECT_THROW(c.SpeedCaptureDesktop(), std::runtime_error);
  EXPECT_TRUE(main.window.isVisible());
}
