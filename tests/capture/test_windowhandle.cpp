// Captures of a window named by handle or by a control, and the picker.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>

#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/XServer.h"

using fixtures::PatternWindow;
using fixtures::Reference;
using fixtures::SolidWindow;

namespace {
// Stands in as the wait hook, so a capture's call to it returns at once and nothing is recorded.
void NoWait(int) {}

// The capture object's two events are wired to counters, so a test can tell whether a call ran the
// capture steps. CaptureWaitHook is global and outlives the fixture, hence the reset in TearDown.
class WindowHandleCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureWaitHook = NoWait;
    c.SetDelay(0);
    c.SetAuto(false);
    c.SetOnBeforeCapture([this](QObject*) { ++before; });
    c.SetOnAfterCapture([this](QObject*) { ++after; });
  }
  void TearDown() override { CaptureWaitHook = nullptr; }
  TScreenCapture c;
  int before = 0, after = 0;
};
}  // namespace

TEST_F(WindowHandleCapture, NoWindowGivesAnEmptyBitmapAndNoAfterSteps) {
  QMainWindow main;
  main.setCentralWidget(new SolidWindow(Qt::green));
  fixtures::ShowAt(&main, QRect(100, 100, 200, 150));
  // A capture object tied to a main window, separate from the fixture's c. The fixture's counters
  // do not see its events, so it gets its own.
  TScreenCapture owned(&main);
  owned.SetDelay(0);
  int ownedAfter = 0;
  owned.SetOnAfterCapture([&](QObject*) { ++ownedAfter; });
  auto* gone = new PatternWindow(3);
  fixtures::ShowAt(gone, QRect(400, 100, 100, 100));
  // Read while the widget still exists: after the delete this number names a window that is gone,
  // which is the second case below.
  const platform::WindowHandle destroyed = gone->winId();
  delete gone;
  testx::Pump(50);
  for (platform::WindowHandle h : {platform::WindowHandle(0), destroyed}) {
    // A sentinel: with no window to read, the caller's string must come back untouched, not
    // emptied.
    QString text = QStringLiteral("antes");
    const auto result = owned.CaptureObjectByHWND(h, text, false);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Empty());
    EXPECT_EQ(result->Width(), 0);
    EXPECT_EQ(text, QStringLiteral("antes"));
    EXPECT_TRUE(main.isVisible()) << "shown again";
  }
  EXPECT_EQ(ownedAfter, 0);
  EXPECT_EQ(owned.CaptureCount, 0);
}

TEST_F(WindowHandleCapture, ClientAreaOrWholeWindowAtAKnownFrame) {
  PatternWindow w(5);
  w.setWindowTitle(QStringLiteral("Janela"));
  fixtures::ShowAt(&w, QRect(204, 124, 300, 200));
  const TRect frame = platform::WindowRect(w.winId());
  // The client area starts at y 124, so a frame top above it shows that the window has a title
  // bar. Without one, both cases could expect the same rectangle and would not tell the client
  // flag apart.
  ASSERT_LT(frame.Top, 124);
  struct Case {
    bool client;
    TRect expected;
  };
  for (const Case& k : {Case{true, TRect::FromSize(204, 124, 300, 200)}, Case{false, frame}}) {
    QString text;
    const auto result = c.CaptureObjectByHWND(w.winId(), text, k.client);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(text, QStringLiteral("Janela"));
    EXPECT_EQ(result->Width(), k.expected.Width());
    EXPECT_EQ(result->Height(), k.expected.Height());
    EXPECT_TRUE(result->Image() == Reference(k.expected)) << k.client;
    EXPECT_EQ(c.ObjectRLeft(), k.expected.Left);
    EXPECT_EQ(c.ObjectRTop(), k.expected.Top);
    EXPECT_EQ(c.ObjectRWidth(), k.expected.Width());
    EXPECT_EQ(c.ObjectRHeight(), k.expected.Height());
  }
  EXPECT_EQ(before, 2);
  EXPECT_EQ(after, 2);
  EXPECT_EQ(c.CaptureCount, 2);
}

TEST_F(WindowHandleCapture, LongTextIsCutTo15998Characters) {
  PatternWindow w(6);
  QString title;
  // The letters repeat every 26, so the last one kept, index 15997, is 'h' (15997 % 26 = 7).
  for (int i = 0; i < 20000; ++i) title += QChar('a' + i % 26);
  w.setWindowTitle(title);
  fixtures::ShowAt(&w, QRect(300, 300, 120, 80));
  // The title must be readable in full through the platform first, or the cut would be tested on a
  // shorter text.
  fixtures::WaitFor([&] { return platform::WindowText(w.winId()).size() == 20000; });
  QString text;
  c.CaptureObjectByHWND(w.winId(), text, true);
  EXPECT_EQ(text, title.left(15998));
}

TEST_F(WindowHandleCapture, ControlWithoutWindowCapturesTheWindowHoldingIt) {
  PatternWindow w(7);
  auto* label = new QLabel(QStringLiteral("rótulo"), &w);
  // The label never gets a native window of its own, so the expected picture is the holder's whole
  // frame, not these 80 by 20 pixels.
  label->setGeometry(30, 40, 80, 20);
  fixtures::ShowAt(&w, QRect(500, 300, 260, 180));
  const TRect frame = platform::WindowRect(w.winId());
  const QImage reference = Reference(frame);
  QString text;
  const auto result = c.CaptureObjectByTControlp(label, text);
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->Image() == reference);
  EXPECT_EQ(c.ObjectRLeft(), frame.Left);
}

TEST_F(WindowHandleCapture, PickerGivesTheClickedWindowOrZeroWhenClosed) {
  PatternWindow w(8);
  auto* button = new SolidWindow(Qt::blue, &w);
  button->setGeometry(20, 20, 60, 30);
  // Forces a native window for the button, giving the picker a handle distinct from its parent's.
  button->winId();
  fixtures::ShowAt(&w, QRect(300, 200, 200, 150));
  int afterBefore = after;
  // Set up before the call, which is when the overlay shows. The button covers x 320 to 379 and y
  // 220 to 249 on the screen, so the click at 330, 230 lands inside it.
  ModalScript pick{ModalScript::WhenShown([](QWidget*) { fixtures::ClickAt({330, 230}); })};
  EXPECT_EQ(c.LetUserPicksWindowHandle(), button->winId());
  ModalScript cancel{ModalScript::WhenShown([](QWidget* overlay) { fixtures::CloseCommand(overlay); })};
  EXPECT_EQ(c.LetUserPicksWindowHandle(), 0u);
  EXPECT_EQ(after, afterBefore);
  EXPECT_EQ(before, 0) << "the picker runs no capture steps";
}
