// Object capture driven with real input: the overlay, the window under the
// click, cancelling through the window system.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>

#include "capture/CaptureMonitor.h"
#include "capture/CaptureTheObject.h"
#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

using fixtures::PatternWindow;
using fixtures::Reference;
using fixtures::SolidWindow;

namespace {
// Takes the place of the component's wait; ignoring the milliseconds means the fixed pauses inside
// a capture cost these tests nothing.
void NoWait(int) {}

// A dialog-like window with a native child "button" of one colour.
struct Dialog {
  PatternWindow window{11};
  // Declared after window because its initializer needs the finished parent. Qt's parent link then
  // deletes the button together with window, so the struct needs no destructor.
  SolidWindow* button = new SolidWindow(QColor(30, 60, 220), &window);
  explicit Dialog(QRect client) {
    window.setWindowTitle(QStringLiteral("Diálogo"));
    // Relative to the client area, so a client at (200, 200) puts the button at (240, 250) on the
    // screen. Tests derive their expected rectangles from these four numbers.
    button->setGeometry(40, 50, 90, 26);
    button->winId();  // its own X window, as a native control
    fixtures::ShowAt(&window, client);
  }
  TRect Button() const { return platform::WindowRect(button->winId()); }
};

class ObjectCapture : public ::testing::Test {
 protected:
  void SetUp() override { CaptureWaitHook = NoWait; }
  // Both the hook and the monitor layout outlive a test, so they are put back here, even after
  // tests that left the layout alone.
  void TearDown() override {
    CaptureWaitHook = nullptr;
    testx::ResetMonitors();
  }
};
}  // namespace

TEST_F(ObjectCapture, ClickOnANativeControlGivesExactlyIt) {
  Dialog d(QRect(200, 200, 400, 300));
  QMainWindow main;
  main.setCentralWidget(new SolidWindow(Qt::magenta));
  // Shown last, so over the dialog and active; hidden while pointing.
  fixtures::ShowAt(&main, QRect(250, 250, 300, 300));
  // Activation by the window manager arrives some time after the show; starting earlier could
  // leave the dialog in front and skip the situation under test.
  ASSERT_TRUE(fixtures::WaitFor([&] { return platform::ForegroundWindow() == main.winId(); }));
  TScreenCapture c(&main);
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetShowInfoDialog(true);
  const TRect button = TRect::FromSize(240, 250, 90, 26);
  ASSERT_EQ(d.Button(), button);
  QString infoText;
  // Has to exist before CaptureObject, which does not return until its overlay is finished: the
  // script runs inside that call and supplies the click.
  ModalScript driver{ModalScript::WhenShown([&](QWidget* overlay) {
    EXPECT_EQ(overlay->objectName(), QStringLiteral("CaptureObjectForm"));
    EXPECT_EQ(platform::FromQtGlobal(overlay->geometry()), platform::Monitors()[0]);
    EXPECT_EQ(overlay->cursor().hotSpot(), QPoint(0, 15));
    // Copied while the overlay is up and compared after the capture. Without an info window the
    // string stays empty and that comparison fails.
    if (frmPosition) infoText = frmPosition->Label1->text();
    // The click lands at (250, 260), a point the main window would also cover, so picking the
    // button shows that the main window was out of the way.
    fixtures::ClickAt({button.Left + 10, button.Top + 10});
  })};
  int after = 0;
  c.SetOnAfterCapture([&](QObject*) { ++after; });
  const auto result = c.CaptureObject();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(infoText, QStringLiteral("Position the mouse cursor then click the left mouse button to "
                                     "capture an image of the selected object."));
  EXPECT_EQ(result->Width(), 90);
  EXPECT_EQ(result->Height(), 26);
  // The button is one colour; a grab of it now could show the main window,
  // which is back on screen once the capture has ended.
  for (int y = 0; y < result->Height(); ++y)
    for (int x = 0; x < result->Width(); ++x)
      ASSERT_EQ(result->Pixel(x, y), qRgb(30, 60, 220)) << x << "," << y;
  EXPECT_EQ(c.ObjectRLeft(), 240);
  EXPECT_EQ(c.ObjectRTop(), 250);
  EXPECT_EQ(c.ObjectRWidth(), 90);
  EXPECT_EQ(c.ObjectRHeight(), 26);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(c.CaptureCount, 1);
  EXPECT_TRUE(main.isVisible());
}

TEST_F(ObjectCapture, TitleBarGivesTheWholeFrameAndAnyButtonCaptures) {
  Dialog d(QRect(300, 300, 360, 220));
  const TRect frame = platform::WindowRect(d.window.winId());
  const TRect client = platform::ClientRect(d.window.winId());
  // Precondition for the clicks below: without a title bar above the client area the midpoint
  // would not fall on the frame.
  ASSERT_LT(frame.Top, client.Top);
  const QImage reference = Reference(frame);
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  for (int button : {1, 3}) {  // left, then right
    // A fresh script for each turn, since each CaptureObject call opens its own overlay. With a
    // frame top of 280 and a client top of 300 the click would go to y = 290.
    ModalScript driver{ModalScript::WhenShown([&](QWidget*) {
      fixtures::ClickAt({client.Left + 60, (frame.Top + client.Top) / 2}, button);
    })};
    const auto result = c.CaptureObject();
    ASSERT_NE(result, nullptr) << button;
    EXPECT_EQ(result->Width(), frame.Width());
    EXPECT_EQ(result->Height(), frame.Height());
    EXPECT_TRUE(result->Image() == reference) << button;
    EXPECT_EQ(c.ObjectRLeft(), frame.Left);
    EXPECT_EQ(c.ObjectRTop(), frame.Top);
  }
}

TEST_F(ObjectCapture, CancelChangesNothing) {
  Dialog d(QRect(300, 300, 300, 200));
  TScreenCapture c;
  c.SetDelay(0);
  // With Auto on, a finished capture replaces the clipboard. The text stored after the first
  // capture therefore shows whether the cancelled one published anything.
  c.SetAuto(true);
  // One successful capture first, so there is a working image and a count.
  ModalScript pick{ModalScript::WhenShown([&](QWidget*) {
    fixtures::ClickAt({d.Button().Left + 2, d.Button().Top + 2});
  })};
  ASSERT_NE(c.CaptureObject(), nullptr);
  const QImage working = c.Bitmap().Image();
  QGuiApplication::clipboard()->setText(QStringLiteral("fica"));
  // The first capture left 340 here (300 + 40). No pick in this test gives -7, so a cancel that
  // reset or rewrote the field would show.
  c.SetObjectRLeft(-7);
  int after = 0;
  c.SetOnAfterCapture([&](QObject*) { ++after; });

  ModalScript cancel{ModalScript::WhenShown([](QWidget* overlay) { fixtures::CloseCommand(overlay); })};
  EXPECT_EQ(c.CaptureObject(), nullptr);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(c.CaptureCount, 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("fica"));
  EXPECT_TRUE(c.Bitmap().Image() == working);
  EXPECT_EQ(c.ObjectRLeft(), -7);
  EXPECT_EQ(CaptureTheObject::CaptureObjectForm, nullptr) << "overlay freed";
}

TEST_F(ObjectCapture, TheInfoWindowShowsAboveTheOverlayAndIsNeverPicked) {
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetShowInfoDialog(true);
  const TRect monitor = platform::Monitors()[0];
  bool seen = false;
  TRect info;
  ModalScript driver{ModalScript::WhenShown([&](QWidget*) {
    ASSERT_NE(frmPosition, nullptr);
    info = platform::FromQtGlobal(QRect(frmPosition->mapToGlobal(QPoint(0, 0)), frmPosition->size()));
    // On the screen, at the monitor's top-right corner, 4 pixels in.
    const QImage drawn = frmPosition->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The widget's own rendering must appear on the real screen at its place. That fails if the
    // overlay lies on top, and painting takes time, hence up to three seconds of polling.
    seen = fixtures::WaitFor([&] { return Reference(info) == drawn; }, 3000);
    fixtures::ClickAt({info.Left + info.Width() / 2, info.Top + info.Height() / 2});
  })};
  const auto result = c.CaptureObject();
  EXPECT_TRUE(seen);
  EXPECT_EQ(info, TRect::FromSize(monitor.Right - 289 - 4, monitor.Top + 4, 289, 56));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(TRect::FromSize(c.ObjectRLeft(), c.ObjectRTop(), c.ObjectRWidth(), c.ObjectRHeight()), monitor)
      << "bare desktop under the info window";
}

TEST_F(ObjectCapture, OnAMonitorLeftOfThePrimary) {
  // The star marks the primary, whose corner is (0, 0) in platform coordinates. B starts at 1920
  // on the X root, so A runs from -1920 to 0.
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"*B", QRect(1920, 0, 1280, 1024)}});
  const auto monitors = platform::Monitors();
  const int left = monitors[0].Left < 0 ? 0 : 1;
  Dialog d(QRect(-1800, 200, 300, 200));
  const TRect button = d.Button();
  ASSERT_EQ(button, TRect::FromSize(-1760, 250, 90, 26));
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMonitorNum(left);
  platform::SetCursorPos({100, 100});  // on the primary: MonitorNum decides
  ModalScript driver{ModalScript::WhenShown([&](QWidget* overlay) {
    EXPECT_EQ(platform::FromQtGlobal(overlay->geometry()), monitors[size_t(left)]);
    fixtures::ClickAt({button.Left + 5, button.Top + 5});
  })};
  const auto result = c.CaptureObject();
  ASSERT_NE(result, nullptr);
  // GrabRoot counts from the corner of the X root: -1760 + 1920 = 160.
  EXPECT_TRUE(result->Image() == testx::GrabRoot(QRect(160, 250, 90, 26)));
  EXPECT_EQ(c.ObjectRLeft(), -1760);
}

TEST_F(ObjectCapture, AWindowPastItsMonitorGivesThePartThatMonitorShows) {
  testx::SetMonitors({{"*A", QRect(0, 0, 1600, 1200)}, {"B", QRect(1600, 0, 1600, 1200)}});
  const auto monitors = platform::Monitors();
  const TRect a = TRect::FromSize(0, 0, 1600, 1200);
  const int onA = monitors[0] == a ? 0 : 1;
  ASSERT_EQ(monitors[size_t(onA)], a);
  // The client spans x = 1400 to 1800 and the border between the monitors is at 1600, so the frame
  // is split over both.
  Dialog d(QRect(1400, 300, 400, 200));
  const TRect frame = platform::WindowRect(d.window.winId());
  const TRect client = platform::ClientRect(d.window.winId());
  ASSERT_GT(frame.Right, a.Right);
  const TRect shown{frame.Left, frame.Top, a.Right, frame.Bottom};
  const QImage reference = Reference(shown);
  TScreenCapture c;
  c.SetDelay(0);
  c.SetAuto(false);
  c.SetMonitorNum(onA);
  ModalScript driver{ModalScript::WhenShown([&](QWidget*) {
    fixtures::ClickAt({client.Left + 60, (frame.Top + client.Top) / 2});  // the title bar, on A
  })};
  const auto result = c.CaptureObject();
  ASSERT_NE(result, nullptr);
  // The frozen picture holds monitor A only: nothing stands for the part on B.
  EXPECT_TRUE(result->Image() == reference) << result->Width() << " x " << result->Height();
  // Whole keeps the uncut frame, so a caller can tell that part of the window is missing from the
  // image.
  EXPECT_EQ(c.WindowPart().Whole, frame);
  EXPECT_EQ(c.WindowPart().Captured, shown);
  EXPECT_EQ(TRect::FromSize(c.ObjectRLeft(), c.ObjectRTop(), c.ObjectRWidth(), c.ObjectRHeight()), shown);
}
