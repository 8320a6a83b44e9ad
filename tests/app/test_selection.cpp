// Dragging a selection on an image and cropping it into a new tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>

#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/XInput.h"
#include "support/XServer.h"

namespace {
// What the image control shows on the screen.
QImage shown(TImageControl* image) { return image->grab().toImage().convertToFormat(QImage::Format_RGB32); }
}  // namespace

// The drag covers 110 - 10 = 100 by 70 - 20 = 50 pixels: the start point belongs to the crop, the
// end point doesn't. Panel 1 then gives the height first and the width second.
TEST_F(MainWindowTest, CropTakesExactlyTheDraggedPixels) {
  AddPictureTab(1024, 768);
  TImageControl* source = main->Image;
  Drag(source, {10, 20}, {110, 70});
  main->EditCrop1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->TabImageIndex(1), 27);
  EXPECT_EQ(main->TabCaption(1), "i_1");
  const TPicture& crop = main->ActivePage()->Tag->Picture();
  EXPECT_EQ(crop.Bitmap().Image(), PatternImage(1024, 768).copy(10, 20, 100, 50));
  EXPECT_EQ(Panel(1), "A: 50 px L: 100 px");
  EXPECT_EQ(main->Image->size(), QSize(100, 50));
  EXPECT_EQ(main->ScrollBox->HorzRange(), 100);
  // The source shows its picture without the band again.
  EXPECT_FALSE(source->BandVisible());
  // The grabbed corner of 200 x 100 holds the whole dragged area, so one band pixel left on the
  // source would make the images differ.
  EXPECT_EQ(shown(source).copy(0, 0, 200, 100), PatternImage(1024, 768).copy(0, 0, 200, 100));
}

TEST_F(MainWindowTest, CropIsSizedAtTheCurrentZoom) {
  // The mouse handlers are called directly, so the sizes below depend on the given coordinates and
  // the zoom alone. At 50 % the 101 x 75 selection halves to 50.5 x 37.5, and 50 x 38 is what
  // rounding a half to the even number gives. Rounding halves up would give 51, cutting them off
  // 37.
  AddPictureTab(400, 300);
  main->TrackBar1->setValue(50);
  main->NewImageMouseDown(main->Image, Qt::LeftButton, {}, 0, 0);
  main->NewImageMouseMove(main->Image, {}, 101, 75);
  main->NewImageMouseUp(main->Image, Qt::LeftButton, {}, 101, 75);
  main->EditCrop1Execute();
  EXPECT_EQ(main->Image->size(), QSize(50, 38));
  EXPECT_EQ(main->TrackBar1->value(), 50);
}

TEST_F(MainWindowTest, StatusPanelsDuringADragToTheUpperLeftAndNoCrop) {
  AddPictureTab(200, 200);
  QTest::mousePress(main->Image, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(Panel(2), "(100,100");
  EXPECT_EQ(Panel(3), "");
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Panel 3 holds the signed offset from the press: 70 - 100 = -30 and 112 - 100 = 12. Its
  // negative width is also why the crop after the release adds no tab: such a selection isn't
  // turned around.
  QTest::mouseMove(main->Image, QPoint(70, 112));
  EXPECT_EQ(Panel(2), "(70 , 112)");
  EXPECT_EQ(Panel(3), "(-30 , 12)");
  QTest::mouseRelease(main->Image, Qt::LeftButton, {}, QPoint(70, 112));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  main->EditCrop1Execute();
  EXPECT_EQ(main->PageControl1->count(), 1);
  // A click without a drag is an empty selection.
  Drag(main->Image, {40, 40}, {40, 40});
  main->EditCrop1Execute();
  EXPECT_EQ(main->PageControl1->count(), 1);
}

TEST_F(MainWindowTest, BandIsAnInvertedOutlineWithoutEndPixelsAndNeverInThePicture) {
  AddPictureTab(60, 60);
  const QImage before = main->Image->Picture().Bitmap().Image();
  Drag(main->Image, {10, 10}, {20, 15});
  const QImage screen = shown(main->Image);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool onBand =
          ((x == 10 || x == 20) && y >= 10 && y <= 15) || ((y == 10 || y == 15) && x >= 10 && x <= 20);
      // Inverting a pixel also clears its opaque alpha byte, so that byte is set again: 0xff123456
      // becomes 0x00edcba9, then 0xffedcba9. The outline takes in both end columns and both end
      // rows, 30 pixels for this drag.
      const QRgb expected = onBand ? (~before.pixel(x, y) | 0xff000000u) : before.pixel(x, y);
      ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
    }
  // The band exists only in what the control paints. If it were drawn into the bitmap, crops would
  // contain it.
  EXPECT_EQ(main->Image->Picture().Bitmap().Image(), before);
  // A right press erases the band and keeps the cross cursor.
  QTest::mousePress(main->Image, Qt::RightButton, {}, QPoint(30, 30));
  QTest::mouseRelease(main->Image, Qt::RightButton, {}, QPoint(30, 30));
  EXPECT_FALSE(main->RubberbandVisible);
  EXPECT_EQ(shown(main->Image), before);
  // A left release takes the override cursor away, as the status panel test checks. Here the right
  // release has to leave it in place.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
}

// From (30, 20) only 50 - 30 = 20 columns and 40 - 20 = 20 rows lie inside the picture, so the
// crop shrinks to 20 x 20 and isn't padded.
TEST_F(MainWindowTest, SelectionBeyondThePictureIsClipped) {
  AddPictureTab(50, 40);
  Drag(main->Image, {30, 20}, {90, 90});
  main->EditCrop1Execute();
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), PatternImage(50, 40).copy(30, 20, 20, 20));
}

TEST_F(MainWindowTest, SelectionDoesNotFollowToAnotherTab) {
  AddPictureTab(50, 40);
  TImageControl* first = main->Image;
  AddPictureTab(80, 80);
  QTabBar* tabs = main->PageControl1->tabBar();
  // The tab added last is the active one, so the first has to be brought back before its image can
  // take the drag.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  Drag(first, {5, 5}, {25, 25});
  ASSERT_TRUE(first->BandVisible());
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_FALSE(first->BandVisible());
  main->EditCrop1Execute();
  EXPECT_EQ(main->PageControl1->count(), 2);
}

// Closing a tab forgets the selection, whichever tab becomes active and by
// whichever way: "Cortar" then has nothing to crop.
TEST_F(MainWindowTest, ClosingATabDropsTheSelection) {
  for (int tabs : {2, 3}) {
    SCOPED_TRACE(tabs);
    // Clears the tabs left by the previous pass, so that each pass counts from none. With two tabs
    // one picture remains after the close, with three there are two, and the crop must add nothing
    // in either case.
    main->FileCloseAll1Execute();
    for (int i = 0; i < tabs; ++i) AddPictureTab(60 + i, 60);
    Drag(main->Image, {5, 5}, {25, 25});
    ASSERT_TRUE(main->Image->BandVisible());
    main->FileClose1->trigger();
    ASSERT_EQ(main->PageControl1->count(), tabs - 1);
    main->EditCrop1->trigger();
    EXPECT_EQ(main->PageControl1->count(), tabs - 1);
    EXPECT_FALSE(main->ActivePage()->Tag->BandVisible());
  }
}

// Panel 2 follows the real pointer over an image with no button held.
TEST_F(MainWindowTest, PanelTwoFollowsThePointerOverAnImage) {
  AddPictureTab(200, 150);
  TImageControl* image = main->Image;
  // In from elsewhere first: a move to where the pointer already is moves nothing.
  xin::MoveTo(0, 0);
  const QPoint entry = RootPoint(image, {2, 2});
  xin::MoveTo(entry.x(), entry.y());
  for (QPoint at : {QPoint(30, 40), QPoint(120, 7)}) {
    const QPoint root = RootPoint(image, at);
    xin::MoveTo(root.x(), root.y());
    const QString expected = QString("(%1 , %2)").arg(at.x()).arg(at.y());
    // The moves go through the X server and reach the program as events, so the text is polled for
    // up to three seconds and not read at once.
    EXPECT_TRUE(fixtures::WaitFor([&] { return Panel(2) == expected; }, 3000)) << Panel(2).toStdString();
  }
  EXPECT_FALSE(image->BandVisible());
  EXPECT_EQ(Panel(3), "");
}
