// Screen copies while the screen changes size under a running program (a
// resizable nested X server: monitor plugged in, resolution changed).
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/Screen.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

using fixtures::PatternWindow;
using fixtures::SolidWindow;

namespace {

void ResizeScreen(const char* size) {
  ASSERT_EQ(testx::Shell(QStringLiteral("xrandr -s %1 2>/dev/null").arg(QLatin1String(size))), 0);
}

TEST(ScreenResize, CopiesFollowTheScreenAsItGrowsAndShrinks) {
  ASSERT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, 1280, 720));

  // Grown: the new area is copied, and a window placed there is in it.
  ResizeScreen("1600x1200");
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, 1600, 1200));
  SolidWindow far(QColor(200, 40, 90));
  fixtures::ShowAt(&far, QRect(1400, 900, 150, 200));
  const TBitmap whole = fixtures::Copy(platform::VirtualScreen());
  ASSERT_EQ(whole.Width(), 1600);
  EXPECT_EQ(whole.Pixel(1450, 1000), qRgb(200, 40, 90));
  EXPECT_TRUE(whole.Image() == fixtures::Reference(platform::VirtualScreen()));

  // A large copy of a pattern, given back, leaves its memory in the pool...
  {
    PatternWindow pattern(3);
    fixtures::ShowAt(&pattern, QRect(700, 400, 600, 600));
    const TBitmap filled = fixtures::Copy(TRect::FromSize(700, 400, 600, 600));
    EXPECT_EQ(filled.Pixel(5, 5), fixtures::PatternPixel(5, 5, 3));
  }
  // ...and once the screen has shrunk, a copy of the same size straddling the
  // new edge shows the screen inside it and black outside, nothing older.
  ResizeScreen("1024x768");
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, 1024, 768));
  const TRect straddling = TRect::FromSize(700, 400, 600, 600);
  const TBitmap copy = fixtures::Copy(straddling);
  ASSERT_EQ(copy.Width(), 600);
  const QImage inside = fixtures::Reference(TRect{700, 400, 1024, 768});
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 600; ++x) {
      const bool onScreen = x < inside.width() && y < inside.height();
      ASSERT_EQ(copy.Pixel(x, y), onScreen ? inside.pixel(x, y) : 0xff000000u) << x << "," << y;
    }
}

}  // namespace
