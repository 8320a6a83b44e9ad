// The four capture commands end to end: the main window, the capture
// component and its overlays on the real screen, driven by real input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "capture/ScreenCapture.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"

using fixtures::PatternWindow;

// SetUp puts a pattern window at a fixed place and keeps a copy of its pixels, so a test can
// compute what a capture must hold. The trigger() call of an overlay command comes back once the
// capture has ended, so the ModalScript that answers the overlay has to exist before trigger() is
// called.
class CaptureCommandTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Known pixels where the tests point; the main window sits elsewhere.
    fixtures::ShowAt(&scenery, QRect(20, 60, 700, 500));
    // The window manager carries out the move in its own time. Waiting for the frame to report
    // 1500, 300 gives the window time to leave the scenery before its reference pixels are read.
    main->move(1500, 300);
    fixtures::WaitFor([&] {
      const TRect frame = platform::WindowRect(main->winId());
      return frame.Left == 1500 && frame.Top == 300;
    });
    sceneryPixels = fixtures::Reference(TRect::FromSize(20, 60, 700, 500));
  }
  // Real input that waits for the overlay first.
  static ModalScript::Step Drag(QPoint from, QPoint to) {
    // The points are captured by value because the step runs after Drag has returned. The pointer
    // stops halfway with the button down: from (100, 100) to (300, 250) it passes (200, 175).
    return ModalScript::WhenShown([from, to](QWidget*) {
      testx::Shell(QString("xdotool mousemove --sync %1 %2 mousedown 1 mousemove --sync %3 %4 "
                           "mousemove --sync %5 %6 mouseup 1")
                       .arg(from.x())
                       .arg(from.y())
                       .arg((from.x() + to.x()) / 2)
                       .arg((from.y() + to.y()) / 2)
                       .arg(to.x())
                       .arg(to.y()));
    });
  }
  QImage picture() const { return main->ActivePage()->Tag->Picture().Bitmap().Image(); }

  PatternWindow scenery{3};
  QImage sceneryPixels;
};

TEST_F(CaptureCommandTest, AreaGivesANewTabWithExactlyTheDraggedPixels) {
  AddPictureTab(10, 10);  // an older tab: the capture opens a new one after it
  ModalScript driver{Drag({100, 100}, {300, 250})};
  main->CaptureArea1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->PageControl1->currentIndex(), 1);
  EXPECT_EQ(main->TabCaption(1), "i_1");
  EXPECT_EQ(main->TabImageIndex(1), 20);
  // Screen coordinates become scenery coordinates by taking off its origin (20, 60), so the copy
  // starts at (80, 40). The end point is exclusive: 300 - 100 gives 200 columns and 250 - 100
  // gives 150 rows.
  EXPECT_EQ(picture(), sceneryPixels.copy(100 - 20, 100 - 60, 200, 150));
  EXPECT_EQ(Panel(1), " A: 150 px  L: 200 px ");
  EXPECT_EQ(main->Image->size(), QSize(200, 150));
  EXPECT_EQ(main->ScrollBox->HorzRange(), 200);
  EXPECT_EQ(main->ScrollBox->VertRange(), 150);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(CaptureCommandTest, DesktopGivesTheMonitorAndResetsTheZoom) {
  AddPictureTab(10, 10);
  // A zoom other than 100 is needed beforehand, or the check for 100 below would pass without a
  // reset.
  main->TrackBar1->setValue(50);
  main->CaptureDesktop1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->TabImageIndex(1), 19);
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  EXPECT_EQ(picture().size(), screen);
  EXPECT_EQ(Panel(1), QString(" A: %1 px  L: %2 px ").arg(screen.height()).arg(screen.width()));
  EXPECT_EQ(main->TrackBar1->value(), 100);
  EXPECT_EQ(main->PctBtn->text(), "100%");
  EXPECT_EQ(main->Image->size(), screen);
  // The main window was hidden: the capture shows what lay behind it.
  EXPECT_EQ(picture().copy(20, 60, 700, 500), sceneryPixels);
  EXPECT_TRUE(main->isVisible());
}

TEST_F(CaptureCommandTest, ClosingTheAreaOverlayLeavesAnEmptyTab) {
  ModalScript driver{ModalScript::WhenShown([](QWidget* overlay) { fixtures::CloseCommand(overlay); })};
  main->CaptureArea1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->TabCaption(0), "i_0");
  // The tab is opened although the overlay was closed. It has a caption but no picture, so the
  // panel is blank and the image control shrinks to 1 x 1.
  EXPECT_TRUE(main->ActivePage()->Tag->Picture().Empty());
  EXPECT_EQ(Panel(1), " ");
  EXPECT_EQ(main->Image->size(), QSize(1, 1));
  EXPECT_EQ(main->PctBtn->text(), "100%");
  EXPECT_TRUE(main->isVisible());
}

TEST_F(CaptureCommandTest, ObjectAndWindowCapturesGetTheirIconsAndLabels) {
  ModalScript driver{ModalScript::WhenShown([](QWidget*) { fixtures::ClickAt({300, 300}); })};
  main->CaptureObject1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 1);
  EXPECT_EQ(main->TabImageIndex(0), 22);
  EXPECT_FALSE(main->ActivePage()->Tag->Picture().Empty());
  EXPECT_TRUE(Panel(1).startsWith(" A: "));

  // The next capture gets no script step and no click, so the window to take is chosen beforehand
  // by activating it.
  scenery.activateWindow();
  main->CaptureActive1->trigger();
  ASSERT_EQ(main->PageControl1->count(), 2);
  EXPECT_EQ(main->TabImageIndex(1), 21);
  const TPicture& window = main->ActivePage()->Tag->Picture();
  ASSERT_FALSE(window.Empty());
  EXPECT_EQ(Panel(1), QString(" Alrura: %1 px  L: %2 px ").arg(window.Height()).arg(window.Width()));
}
