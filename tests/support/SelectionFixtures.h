#pragma once
// Shared ground of the selection overlay tests: a window of distinct pixels
// over the whole screen, running a capture call while a script drives its
// overlay, and exact pixel comparison.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "capture/ScreenCapture.h"
#include "capture/SnapshotOverlay.h"
#include "platform/Bitmap.h"
#include "platform/Screen.h"
#include "support/ModalScript.h"
#include "support/Wait.h"
#include "support/XInput.h"
#include "support/XServer.h"

namespace selectiontest {

using fixtures::WaitFor;

// Covers the whole screen with distinct pixels, so that every captured pixel
// can be told from its neighbours.
class ScreenPattern : public QWidget {
 public:
  ScreenPattern() : QWidget(nullptr, Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    Cover();
  }
  // Follows a change of the monitors.
  void Cover() {
    const QRect root = platform::ToQtGlobal(platform::VirtualScreen());
    image_ = QImage(root.size(), QImage::Format_RGB32);
    for (int y = 0; y < image_.height(); ++y)
      for (int x = 0; x < image_.width(); ++x)
        image_.setPixel(x, y, qRgb((x * 7 + y * 3) & 255, (x / 3 + y * 5) & 255, (x ^ (y * 11)) & 255));
    setGeometry(root);
    update();
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }
  // The screen shows the pattern where the window's corners are.
  bool OnScreen() const {
    const QRect g = geometry();
    const QRect corners[] = {QRect(0, 0, 16, 16), QRect(g.width() - 16, g.height() - 16, 16, 16)};
    for (const QRect& c : corners)
      if (testx::GrabRoot(c.translated(g.topLeft())) != image_.copy(c)) return false;
    return true;
  }

 private:
  QImage image_;
};

// The ground every overlay test stands on: the pattern over the whole screen,
// on the screen before the suite's first test; a capture component set up
// for scripted runs; the pointer parked where no capture starts.
class OverlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pattern_ = std::make_unique<ScreenPattern>();
    pattern_->show();
    ASSERT_TRUE(WaitFor([] { return pattern_->windowHandle()->isExposed() && pattern_->OnScreen(); }));
  }
  static void TearDownTestSuite() { pattern_.reset(); }
  void SetUp() override {
    QToolTip::hideText();
    sc.SetDelay(0);
    sc.SetAuto(false);
    sc.SetShowHint(false);
    sc.SetOnAfterCapture([this](QObject*) { ++afterCalls; });
    xin::MoveTo(kParkedPointer.X, kParkedPointer.Y);
    ASSERT_TRUE(WaitFor([] { return platform::CursorPos() == kParkedPointer; }));
  }
  // After a change of the monitors: the pattern covers them all again.
  static void CoverAgain() {
    pattern_->Cover();
    ASSERT_TRUE(WaitFor([] { return pattern_->OnScreen(); }));
  }

  static constexpr TPoint kParkedPointer{700, 600};
  static inline std::unique_ptr<ScreenPattern> pattern_;
  TScreenCapture sc;
  int afterCalls = 0;
};

// Runs `call` and, once a modal window of type T is up for a user
// (ModalScript::WhenShown), the script on it, inside that window's modal
// loop. A script that leaves the window open fails the test and closes it,
// so nothing hangs.
template <class T>
std::unique_ptr<TBitmap> RunOverlay(const std::function<std::unique_ptr<TBitmap>()>& call,
                                    const std::function<void(T*)>& script) {
  bool ran = false;
  ModalScript driver{ModalScript::WhenShown<T>([&](T* f) {
    ran = true;
    QPointer<T> guard(f);
    script(f);
    if (guard && guard->isVisible()) {
      ADD_FAILURE() << "the window is still open after the script";
      guard->reject();
    }
  })};
  std::unique_ptr<TBitmap> result = call();
  EXPECT_TRUE(ran) << "the window never showed";
  return result;
}

inline void ExpectSameImage(const TBitmap& bmp, const QImage& expected, const char* what) {
  ASSERT_EQ(bmp.Width(), expected.width()) << what;
  ASSERT_EQ(bmp.Height(), expected.height()) << what;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      ASSERT_EQ(bmp.Pixel(x, y) & 0xffffffu, expected.pixel(x, y) & 0xffffffu)
          << what << " at " << x << "," << y;
}

}  // namespace selectiontest
