// The screen copies of a native Wayland client on sway, against the bed's
// outputs (scripts/wayland-bed): monitors, and captures equal to the known
// pictures, both straight from sway (its screen-copy protocol) and through
// the desktop portal, the way every other compositor is read.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <memory>

#include "Backgrounds.h"
#include "BedReady.h"
#include "capture/ScreenCapture.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "platform/Windows.h"
#include "platform/wlroots/ScreenCopy.h"
#include "support/CaptureFixtures.h"
#include "support/ScopedEnv.h"

namespace {

QImage Cut(const QImage& image, const QRect& r) { return image.copy(r); }

enum class TSource { Direct, Portal };

class ScreenCopies : public ::testing::TestWithParam<TSource> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(bed::WaitUntilReady()); }
  void SetUp() override {
    capture.SetDelay(0);
    capture.SetAuto(false);
  }
  const char* Source() const { return GetParam() == TSource::Direct ? "direct" : "portal"; }
  ScopedEnv copies{"LUMEDA_WAYLAND_COPIES", GetParam() == TSource::Portal ? "portal" : nullptr};
  TScreenCapture capture;
};

}  // namespace

TEST_P(ScreenCopies, RunsAsANativeWaylandClientWithTheOutputsAsMonitors) {
  ASSERT_EQ(platform::WindowSystem(), platform::TWindowSystem::Wayland);
  // Sway offers its screen copies; the portal is taken only when told.
  EXPECT_TRUE(platform::wlroots::Offered());
  EXPECT_EQ(platform::wlroots::Chosen(), GetParam() == TSource::Direct);
  const std::vector<TRect> monitors = platform::Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], TRect::FromSize(0, 0, 800, 600));
  EXPECT_EQ(monitors[1], TRect::FromSize(800, 0, 640, 480));
  EXPECT_EQ(platform::PrimaryMonitorIndex(), 0);
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, 1440, 600));
}

TEST_P(ScreenCopies, DesktopOfEachMonitorEqualsItsPicture) {
  for (int m : {0, 1}) {
    capture.SetMonitorNum(m);
    QElapsedTimer t;
    t.start();
    const std::unique_ptr<TBitmap> shot = capture.SpeedCaptureDesktop();
    std::printf("%s desktop capture of monitor %d: %lld ms\n", Source(), m,
                static_cast<long long>(t.elapsed()));
    ASSERT_TRUE(shot);
    EXPECT_EQ(bed::DifferingPixels(shot->Image(), bed::Background(m + 1)), 0) << "monitor " << m;
  }
}

TEST_P(ScreenCopies, AllMonitorsEqualTheLayoutBlackWhereNoOutputIs) {
  QElapsedTimer t;
  t.start();
  const std::unique_ptr<TBitmap> shot = capture.CaptureWholeDesktop();
  std::printf("%s capture of both monitors: %lld ms\n", Source(), static_cast<long long>(t.elapsed()));
  ASSERT_TRUE(shot);
  EXPECT_EQ(bed::DifferingPixels(shot->Image(), bed::Layout()), 0);
  EXPECT_EQ(shot->Pixel(1000, 550), qRgb(0, 0, 0));
}

TEST_P(ScreenCopies, GivenRegionsAcrossAndBeyondTheOutputs) {
  struct Case {
    TRect region;    // screen coordinates
    QRect inLayout;  // where it lies in the layout picture
  } const cases[] = {
      {TRect::FromSize(700, 100, 300, 200), QRect(700, 100, 300, 200)},  // across both outputs
      {TRect::FromSize(10, 20, 1, 1), QRect(10, 20, 1, 1)},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<TBitmap> shot =
        capture.CaptureSpecificRegionPure(c.region.Left, c.region.Top, c.region.Width(), c.region.Height());
    ASSERT_TRUE(shot);
    EXPECT_EQ(bed::DifferingPixels(shot->Image(), Cut(bed::Layout(), c.inLayout)), 0);
  }
  // Beyond every output the copy is black, never an earlier picture.
  TBitmap beyond(40, 40);
  beyond.Image().fill(0xff123456u);
  ASSERT_TRUE(platform::CopyScreenInto(TRect::FromSize(1420, 580, 40, 40), beyond, {0, 0}));
  EXPECT_EQ(beyond.Pixel(5, 5), qRgb(0, 0, 0));  // below output 2: no output, black
  EXPECT_EQ(beyond.Pixel(30, 30), 0xff123456u);  // off the layout: left alone
}

TEST(Wayland, OtherProgramsWindowsAreOutOfReach) {
  QString error;
  EXPECT_FALSE(platform::WindowServicesAvailable(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("Wayland"))) << error.toStdString();
  EXPECT_EQ(platform::ForegroundWindow(), 0u);
  EXPECT_EQ(platform::WindowFromPoint({100, 100}), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sway, ScreenCopies, ::testing::Values(TSource::Direct, TSource::Portal),
                         [](const auto& info) {
                           return info.param == TSource::Direct ? "Direct" : "Portal";
                         });
