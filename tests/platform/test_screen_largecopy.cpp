// Large screen copies: the server writes them straight into memory that the
// bitmap then keeps; that memory is reused once the bitmap is gone. These
// tests make sure the pixels, the alpha byte and the independence of copies
// hold on that path.
#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

using fixtures::PatternWindow;

namespace {
// A plain colour that the test can change while the window is up.
class SolidWindow : public QWidget {
 public:
  explicit SolidWindow(QColor color) : color_(color) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetColor(QColor color) {
    color_ = color;
    repaint();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

 private:
  QColor color_;
};

// Big enough (well over a megabyte) for the direct path.
const TRect kArea = TRect::FromSize(40, 30, 900, 700);

bool AllOpaque(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    const uint32_t* line = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x)
      if ((line[x] >> 24) != 0xffu) return false;
  }
  return true;
}

QRgb At(const TBitmap& b, TPoint screen) { return b.Pixel(screen.X - kArea.Left, screen.Y - kArea.Top); }
}  // namespace

TEST(LargeCopy, EqualsTheScreenAndIsOpaque) {
  PatternWindow w(3);
  fixtures::ShowAt(&w, QRect(100, 120, 500, 400));
  for (int round = 0; round < 3; ++round) {  // fresh memory, then reused memory
    const TBitmap copy = fixtures::Copy(kArea);
    ASSERT_EQ(copy.Width(), kArea.Width());
    ASSERT_EQ(copy.Height(), kArea.Height());
    EXPECT_TRUE(copy.Image() == fixtures::Reference(kArea)) << "round " << round;
    EXPECT_TRUE(AllOpaque(copy)) << "round " << round;
    EXPECT_EQ(At(copy, {100 + 11, 120 + 13}), fixtures::PatternPixel(11, 13, 3));
  }
}

TEST(LargeCopy, CopiesStayIndependentOfTheScreenAndOfEachOther) {
  SolidWindow w(QColor(200, 10, 10));
  fixtures::ShowAt(&w, QRect(100, 100, 600, 500));
  const TPoint inside{300, 300};
  TBitmap first = fixtures::Copy(kArea);
  ASSERT_EQ(At(first, inside), qRgb(200, 10, 10));
  const TBitmap firstShared = first;  // a value copy of the same picture

  w.SetColor(QColor(10, 10, 200));
  ASSERT_TRUE(
      fixtures::WaitFor([&] { return fixtures::Reference(kArea).pixel(260, 270) == qRgb(10, 10, 200); }));
  TBitmap second = fixtures::Copy(kArea);
  EXPECT_EQ(At(second, inside), qRgb(10, 10, 200));
  EXPECT_EQ(At(first, inside), qRgb(200, 10, 10));

  // Drawing into one copy leaves the other, and its value copy, alone.
  first.SetPixel(5, 5, qRgb(1, 2, 3));
  EXPECT_EQ(first.Pixel(5, 5), qRgb(1, 2, 3));
  EXPECT_NE(firstShared.Pixel(5, 5), qRgb(1, 2, 3));
  EXPECT_NE(second.Pixel(5, 5), qRgb(1, 2, 3));

  // Copying into a bitmap that shares its picture must not change the sharer.
  TBitmap target = second;
  EXPECT_TRUE(platform::CopyScreenInto(TRect::FromSize(0, 0, 10, 10), target, {0, 0}));
  w.SetColor(QColor(10, 200, 10));
  ASSERT_TRUE(
      fixtures::WaitFor([&] { return fixtures::Reference(kArea).pixel(260, 270) == qRgb(10, 200, 10); }));
  EXPECT_TRUE(platform::CopyScreenInto(kArea, target, {0, 0}));
  EXPECT_EQ(At(target, inside), qRgb(10, 200, 10));
  EXPECT_EQ(At(second, inside), qRgb(10, 10, 200));
  EXPECT_TRUE(AllOpaque(target));
}

TEST(LargeCopy, RefreshInPlaceAtAnOffsetKeepsTheRest) {
  SolidWindow w(QColor(20, 120, 220));
  fixtures::ShowAt(&w, QRect(100, 100, 600, 500));
  TBitmap b = fixtures::Copy(kArea);
  b.Image().fill(0xff123456u);  // the only user: written in place
  EXPECT_TRUE(platform::CopyScreenInto(TRect::FromSize(200, 200, 50, 40), b, {10, 20}));
  EXPECT_EQ(b.Pixel(9, 20), 0xff123456u);
  EXPECT_EQ(b.Pixel(10, 20), qRgb(20, 120, 220));
  EXPECT_EQ(b.Pixel(59, 59), qRgb(20, 120, 220));
  EXPECT_EQ(b.Pixel(60, 59), 0xff123456u);
  EXPECT_EQ(b.Pixel(59, 60), 0xff123456u);
  EXPECT_TRUE(AllOpaque(b));
}

TEST(LargeCopy, PartlyOffScreenIsBlackOutside) {
  SolidWindow w(QColor(10, 200, 30));
  fixtures::ShowAt(&w, QRect(0, 0, 700, 600));
  const TBitmap copy = fixtures::Copy(TRect::FromSize(-100, -50, 800, 600));
  ASSERT_EQ(copy.Width(), 800);
  EXPECT_EQ(copy.Pixel(50, 300), 0xff000000u);
  EXPECT_EQ(copy.Pixel(300, 20), 0xff000000u);
  EXPECT_EQ(copy.Pixel(300, 300), qRgb(10, 200, 30));
  EXPECT_TRUE(AllOpaque(copy));
}

TEST(LargeCopy, ReleasedOnAnotherThreadThenCopiedAgain) {
  PatternWindow w(5);
  fixtures::ShowAt(&w, QRect(100, 120, 500, 400));
  for (int i = 0; i < 6; ++i) {  // more than the pool keeps
    auto copy = std::make_unique<TBitmap>(fixtures::Copy(kArea));
    std::thread([c = std::move(copy)]() mutable { c.reset(); }).join();
  }
  std::vector<TBitmap> held;
  for (int i = 0; i < 5; ++i) held.push_back(fixtures::Copy(kArea));
  const QImage ref = fixtures::Reference(kArea);
  for (const TBitmap& b : held) EXPECT_TRUE(b.Image() == ref);
  held.clear();
  // Different sizes, from memory that held other sizes before.
  for (const TRect& r : {TRect::FromSize(0, 0, 700, 600), TRect::FromSize(40, 30, 900, 700),
                         TRect::FromSize(10, 10, 620, 500)}) {
    const TBitmap b = fixtures::Copy(r);
    ASSERT_EQ(b.Width(), r.Width());
    EXPECT_TRUE(b.Image() == fixtures::Reference(r));
  }
}

TEST(LargeCopy, MonitorChangesAreSeenAtOnce) {
  const QSize root = QGuiApplication::primaryScreen()->virtualSize();
  ASSERT_EQ(platform::Monitors().size(), 1u);
  testx::SetMonitors({{"*left", QRect(0, 0, 1000, root.height())},
                      {"right", QRect(1000, 0, root.width() - 1000, root.height())}});
  EXPECT_EQ(platform::Monitors().size(), 2u);
  EXPECT_EQ(platform::MonitorFromPoint({1500, 10}), 1);
  testx::SetMonitors({{"*right", QRect(1000, 0, root.width() - 1000, root.height())},
                      {"left", QRect(0, 0, 1000, root.height())}});
  // The primary moved: screen coordinates follow without delay.
  EXPECT_EQ(platform::Monitors()[size_t(platform::PrimaryMonitorIndex())],
            TRect::FromSize(0, 0, root.width() - 1000, root.height()));
  EXPECT_EQ(platform::VirtualScreen().Left, -1000);
  testx::ResetMonitors();
  EXPECT_EQ(platform::Monitors().size(), 1u);
  EXPECT_EQ(platform::VirtualScreen(), TRect::FromSize(0, 0, root.width(), root.height()));
}
