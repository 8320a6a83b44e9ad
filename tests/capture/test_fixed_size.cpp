// The fixed-size frame captures (icon sizes, caller's size, the dimension
// dialog) and the caller-given regions, driven with real input (XTest) on the
// test X server; captured pixels are compared with independent grabs.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <stdexcept>
#include <vector>

#include "capture/CaptureError.h"
#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "capture/promptdialog.h"
#include "capture/selection/CaptureIcon.h"
#include "capture/selection/CaptureLargeIcon.h"
#include "capture/selection/CaptureSmallIcon.h"
#include "capture/selection/CaptureSpecificRect.h"
#include "capture/selection/SelectionDimensions.h"
#include "capture/selection/UpDown.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/SelectionFixtures.h"
#include "support/XInput.h"
#include "support/XServer.h"

using fixtures::WaitFor;
using selectiontest::ExpectSameImage;
using selectiontest::RunOverlay;

namespace {

// Compared with the info window's label as one whole string, so any change to the displayed
// wording, even a single character, has to be made here too.
const char* const kExpectedIconInfo =
    "Position the mouse cursor (with the mouse or keyboard arrows) then click the left mouse button or press "
    "the ENTER Key to capture an image of the the selection.";

// Takes root coordinates. The tests grab before the overlay and info window come up, so the
// reference holds just what a clean capture must return.
QImage Grab(int x, int y, int w, int h) { return testx::GrabRoot(QRect(x, y, w, h)); }

// Matches by geometry because the index order need not follow the order of the layout list.
// Returns -1 when no monitor has exactly this rectangle; the tests also pass -1 to SetMonitorNum
// to mean any monitor, so a failed lookup can look like a valid choice.
int MonitorIndexOf(const QRect& rootGeometry) {
  const std::vector<TRect> monitors = platform::Monitors();
  for (size_t i = 0; i < monitors.size(); ++i)
    if (platform::ToQtGlobal(monitors[i]) == rootGeometry) return int(i);
  return -1;
}

// Sends the close request through the window manager, as a user's close command would, instead of
// calling close() on the widget. With -i, wmctrl takes a numeric window id, hence the hex format
// with its 0x prefix.
void CloseCommand(QWidget* w) { testx::Shell(QString("wmctrl -i -c 0x%1").arg(w->winId(), 0, 16)); }

// Fixture for the tests that run real captures through sc. It plants known ObjectR values before
// each test so that a capture kind that must not touch them can be checked, and it puts the
// monitor layout back afterwards.
class FixedSize : public selectiontest::OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    // Four different values, so that an unwanted write or a mix-up between the fields shows up in
    // ExpectObjectRUnchanged.
    sc.SetObjectRLeft(11);
    sc.SetObjectRTop(12);
    sc.SetObjectRWidth(13);
    sc.SetObjectRHeight(14);
  }
  void TearDown() override {
    // Also catches tests that an ASSERT ended early, before they could reset the layout
    // themselves. With a single monitor there is nothing to undo, so the reset is skipped.
    if (platform::Monitors().size() != 1) {
      testx::ResetMonitors();
      CoverAgain();
    }
  }
  // Changes the layout and then calls CoverAgain. Monitor indices looked up before this call may
  // no longer hold, so callers run MonitorIndexOf after it.
  static void UseMonitors(const std::vector<testx::Monitor>& monitors) {
    testx::SetMonitors(monitors);
    CoverAgain();
  }
  // Holds only while the values from SetUp are still in place. CaptureSpecificSizeSelection and
  // CaptureSpecificRegionPure overwrite them, so tests of those two check the new values instead.
  void ExpectObjectRUnchanged() {
    EXPECT_EQ(sc.ObjectRLeft(), 11);
    EXPECT_EQ(sc.ObjectRTop(), 12);
    EXPECT_EQ(sc.ObjectRWidth(), 13);
    EXPECT_EQ(sc.ObjectRHeight(), 14);
  }
};

}  // namespace

// Builds each overlay form directly, without running a capture, and compares its starting state
// with one table row.
TEST(FixedFrameForms, TheKindsDifferOnlyAsTheirTableSays) {
  // The forms read the pointer position while they are being constructed, so it has to be set
  // before the first make() call.
  xin::MoveTo(321, 123);
  struct Case {
    // A factory instead of a finished form: construction must come after the phase has been
    // overwritten in the loop, or the reset to 128 could not be seen.
    std::function<std::unique_ptr<TFixedFrameOverlay>()> make;
    const char* name;
    // Side length of the square frame. It is 0 for the kind whose size the caller supplies after
    // construction, which makes X2 equal X1 and Y2 equal Y1 at this point.
    int size;
    bool stayOnTop;
    TPixelFormat format;
    // Points at the phase variable of this kind, which lives outside the form object. The test can
    // therefore write it before a form exists.
    uint8_t* phase;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<TCaptureSmallIconForm>(); }, "CaptureSmallIconForm", 16, true,
       TPixelFormat::pfDevice, &CaptureSmallIcon::FramePhase},
      {[] { return std::make_unique<TCaptureIconForm>(); }, "CaptureIconForm", 32, true,
       TPixelFormat::pfDevice, &CaptureIcon::FramePhase},
      {[] { return std::make_unique<TCaptureLargeIconForm>(); }, "CaptureLargeIconForm", 48, true,
       TPixelFormat::pfDevice, &CaptureLargeIcon::FramePhase},
      {[] { return std::make_unique<TCaptureSpecificRectForm>(-1); }, "CaptureSpecificRectForm", 0, false,
       TPixelFormat::pf24bit, &CaptureSpecificRect::FramePhase},
  };
  for (const Case& c : cases) {
    *c.phase = 2;
    // The phase was just set to 2, so reading 128 afterwards proves that the constructor resets it
    // and does not continue from an earlier form's value.
    auto form = c.make();
    EXPECT_EQ(form->objectName(), c.name);
    EXPECT_EQ(*c.phase, 128) << c.name;
    EXPECT_EQ(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), c.stayOnTop) << c.name;
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->cursor().shape(), Qt::SizeAllCursor);
    EXPECT_EQ(form->Timer1->interval(), 100);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->M, platform::PrimaryMonitorIndex());
    EXPECT_EQ(form->fBmp.PixelFormat(), c.format) << c.name;
    EXPECT_EQ(form->RectBitmap.PixelFormat(), c.format) << c.name;
    EXPECT_TRUE(form->RectBitmap.Empty());
    // The frame hangs from the pointer from the start.
    EXPECT_EQ(form->X1, 321);
    EXPECT_EQ(form->Y1, 123);
    EXPECT_EQ(form->X2, 321 + c.size) << c.name;
    EXPECT_EQ(form->Y2, 123 + c.size) << c.name;
    // Calls the tick handler directly to measure one step, 128 to 32, without waiting for the 100
    // ms interval. A kind that advanced another kind's variable would leave this one at 128.
    form->Timer1Timer();
    EXPECT_EQ(*c.phase, 32) << "each kind animates its own frame";
  }
}

// Runs the icon captures end to end. Three cases accept with a click and one with Enter, and each
// compares the returned picture and sc's working image with a grab made beforehand.
TEST_F(FixedSize, EachIconSizeCapturesItsSquareUnderThePointerOnThePrimaryMonitor) {
  struct Case {
    // Pointer to member, so one loop body can call each capture method on the fixture's sc.
    std::unique_ptr<TBitmap> (TScreenCapture::*method)();
    int size;
    bool byEnter;
  };
  const std::vector<Case> cases = {{&TScreenCapture::CaptureSmallIcon, 16, false},
                                   {&TScreenCapture::CaptureIcon, 32, false},
                                   {&TScreenCapture::CaptureLargeIcon, 48, false},
                                   {&TScreenCapture::CaptureIcon, 32, true}};
  // The same sc serves all cases, so CaptureCount and afterCalls keep rising, from 1 after the
  // first case to 4 after the last.
  int count = 0;
  for (const Case& c : cases) {
    const QImage before = Grab(100, 200, c.size, c.size);
    int monitor = -1;
    // The first lambda starts the capture, which returns only when the overlay is finished. The
    // second receives the live form and supplies the input that finishes it; without a click or
    // Enter there the capture would have no result.
    auto result = RunOverlay<TFixedFrameOverlay>([&] { return (sc.*c.method)(); },
                                                 [&](TFixedFrameOverlay* f) {
                                                   // Copied out while the overlay is alive, because the
                                                   // form pointer should not be used once the capture
                                                   // has returned.
                                                   monitor = f->M;
                                                   xin::MoveTo(100, 200);
                                                   // Checked before the accepting input, while the form
                                                   // still exists. This also confirms that the move has
                                                   // reached the form, so the click cannot take an old
                                                   // position.
                                                   EXPECT_EQ(f->X1, 100);
                                                   EXPECT_EQ(f->X2, 100 + c.size);
                                                   if (c.byEnter) {
                                                     xin::Key("Return");
                                                   } else {
                                                     xin::Button(1, true);
                                                     xin::Button(1, false);
                                                   }
                                                 });
    ++count;
    ASSERT_TRUE(result);
    EXPECT_EQ(monitor, platform::PrimaryMonitorIndex());
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    // The frame itself (drawn one pixel beyond the area) never gets into the picture.
    ExpectSameImage(*result, before, c.byEnter ? "enter" : "click");
    ExpectSameImage(sc.Bitmap(), before, "working image");
    EXPECT_EQ(sc.CaptureCount, count);
    EXPECT_EQ(afterCalls, count);
    ExpectObjectRUnchanged();
  }
}

// Names the other monitor through SetMonitorNum and expects it to be ignored, with the primary
// placed away from the root origin so that wrong offsets would show.
TEST_F(FixedSize, IconSizesStayOnThePrimaryWhateverMonitorNumSays) {
  // The asterisk marks the primary monitor. Here it starts at x = 1280, so root and
  // monitor-relative coordinates differ.
  UseMonitors({{"B", QRect(0, 0, 1280, 1024)}, {"*A", QRect(1280, 0, 1920, 1080)}});
  sc.SetMonitorNum(MonitorIndexOf(QRect(0, 0, 1280, 1024)));
  xin::MoveTo(1500, 300);
  const QImage before = Grab(1500, 300, 48, 48);
  int monitor = -1;
  auto result = RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureLargeIcon(); },
                                               [&](TFixedFrameOverlay* f) {
                                                 monitor = f->M;
                                                 // Frame coordinates count from the monitor's own
                                                 // corner: 1500 - 1280 = 220. The reference grab
                                                 // above uses the root value 1500 for the same pixel.
                                                 EXPECT_EQ(f->X1, 220) << "relative to the primary";
                                                 xin::Key("Return");
                                               });
  EXPECT_EQ(monitor, MonitorIndexOf(QRect(1280, 0, 1920, 1080)));
  ASSERT_TRUE(result);
  ExpectSameImage(*result, before, "primary right of the other monitor");
}

TEST_F(FixedSize, ArrowsMoveFrameAndPointerByExactlyOnePixel) {
  struct Case {
    // Keys are sent in this order; dx and dy are their net effect. In the last row Down twice
    // gives dy = 2, and one Right against two Lefts gives dx = -1.
    std::vector<const char*> keys;
    int dx, dy;
  };
  const std::vector<Case> cases = {{{"Right", "Right", "Right"}, 3, 0},
                                   {{"Left", "Up", "Up"}, -1, -2},
                                   {{"Down", "Right", "Down", "Left", "Left"}, -1, 2}};
  for (const Case& c : cases) {
    // Grabbed at the place the frame should end up, not where it starts. For the second row that
    // is (299, 248).
    const QImage before = Grab(300 + c.dx, 250 + c.dy, 32, 32);
    auto result =
        RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureIcon(); },
                                       [&](TFixedFrameOverlay* f) {
                                         xin::MoveTo(300, 250);
                                         for (const char* k : c.keys) xin::Key(k);
                                         // Pointer and frame must move together: the frame hangs
                                         // from the pointer, so if only the frame moved, the next
                                         // pointer event would undo the nudge.
                                         EXPECT_EQ(platform::CursorPos(), (TPoint{300 + c.dx, 250 + c.dy}));
                                         EXPECT_EQ(f->X1, 300 + c.dx);
                                         EXPECT_EQ(f->Y1, 250 + c.dy);
                                         // Guards against a key moving just one corner, which
                                         // would stretch the frame instead of shifting it.
                                         EXPECT_EQ(f->X2 - f->X1, 32);
                                         EXPECT_EQ(f->Y2 - f->Y1, 32);
                                         xin::Key("Return");
                                       });
    ASSERT_TRUE(result);
    ExpectSameImage(*result, before, "nudged");
  }
}

// Captures a 120 by 70 area on the non-primary monitor, placed once right and once left of the
// primary. In each layout the monitor is chosen once by number and once by pointer position.
TEST_F(FixedSize, SpecificSizeOnAnotherMonitorByClickAndByEnter) {
  struct Case {
    std::vector<testx::Monitor> layout;
    // Kept as a rectangle because the index is known only after the layout has been applied.
    QRect target;  // root geometry of the monitor to capture on
    bool byMonitorNum;
    bool byEnter;
  };
  const std::vector<testx::Monitor> rightOfPrimary = {{"*A", QRect(0, 0, 1600, 1200)},
                                                      {"B", QRect(1600, 0, 1600, 1200)}};
  const std::vector<testx::Monitor> leftOfPrimary = {{"B", QRect(0, 0, 1280, 1024)},
                                                     {"*A", QRect(1280, 0, 1920, 1080)}};
  const std::vector<Case> cases = {
      {rightOfPrimary, QRect(1600, 0, 1600, 1200), true, false},
      {rightOfPrimary, QRect(1600, 0, 1600, 1200), false, true},
      {leftOfPrimary, QRect(0, 0, 1280, 1024), true, true},
      {leftOfPrimary, QRect(0, 0, 1280, 1024), false, false},
  };
  for (const Case& c : cases) {
    UseMonitors(c.layout);
    const int target = MonitorIndexOf(c.target);
    // Stops here on a failed lookup, because -1 handed to SetMonitorNum would select any monitor
    // and test something else.
    ASSERT_GE(target, 0);
    // Either the monitor is named, or the pointer is on it and any monitor goes.
    sc.SetMonitorNum(c.byMonitorNum ? target : -1);
    // When the monitor is named, the pointer starts on the other one: x = 1400 lies on A in both
    // layouts, while the target is B. So only the number can lead to B. Otherwise the pointer
    // starts 20 pixels inside the target.
    xin::MoveTo(c.byMonitorNum ? 1400 : c.target.x() + 20, 700);
    const QPoint at(c.target.x() + 150, 333);
    const QImage before = Grab(at.x(), at.y(), 120, 70);
    int monitor = -1;
    auto result = RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureSpecificSize(120, 70); },
                                                 [&](TFixedFrameOverlay* f) {
                                                   monitor = f->M;
                                                   // The caller's size takes effect only when the
                                                   // pointer moves, so the frame must see a move before
                                                   // its far corner is checked. The second move then
                                                   // puts it exactly on the reference area.
                                                   xin::MoveTo(at.x() + 5, at.y());
                                                   xin::MoveTo(at.x(), at.y());
                                                   EXPECT_EQ(f->X1, 150) << "relative to its monitor";
                                                   // 150 + 120 = 270 across, and in the next check 333
                                                   // + 70 = 403 down, both counted from the target
                                                   // monitor's corner.
                                                   EXPECT_EQ(f->X2, 270);
                                                   EXPECT_EQ(f->Y2, 403);
                                                   if (c.byEnter) {
                                                     xin::Key("Return");
                                                   } else {
                                                     xin::Button(1, true);
                                                     xin::Button(1, false);
                                                   }
                                                 });
    EXPECT_EQ(monitor, target);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    ExpectSameImage(*result, before, c.byEnter ? "enter" : "click");
    ExpectObjectRUnchanged();
    testx::ResetMonitors();
  }
}

// Separates two outcomes a caller must not confuse: an accepted capture of nothing gives an empty
// bitmap and still runs the after-capture step, whereas a cancelled one gives a null pointer.
TEST_F(FixedSize, EnterBeforeTheFrameHasItsSizeGivesAnEmptyPicture) {
  // The caller's size arrives after the overlay hung its (empty) frame; it
  // shows from the first move on.
  auto result = RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureSpecificSize(50, 40); },
                                               [&](TFixedFrameOverlay* f) {
                                                 // No pointer move is sent before this check, so the
                                                 // frame still has no width when Enter accepts it.
                                                 EXPECT_EQ(f->X2, f->X1);
                                                 xin::Key("Return");
                                               });
  ASSERT_TRUE(result) << "still OK";
  EXPECT_TRUE(result->Empty());
  EXPECT_EQ(afterCalls, 1);
}

TEST_F(FixedSize, TheCloseCommandCancelsEveryKindAndEscapeDoesNothing) {
  using Method = std::function<std::unique_ptr<TBitmap>()>;
  const std::vector<Method> methods = {
      [&] { return sc.CaptureSmallIcon(); }, [&] { return sc.CaptureIcon(); },
      [&] { return sc.CaptureLargeIcon(); }, [&] { return sc.CaptureSpecificSize(30, 30); }};
  for (const Method& method : methods) {
    // Becomes true only if the lambda runs to its end and the form disappears. A failed ASSERT
    // inside the lambda merely leaves the lambda, and this flag carries that failure outside.
    bool closed = false;
    auto result = RunOverlay<TFixedFrameOverlay>(method, [&](TFixedFrameOverlay* f) {
      // Keys go to the window that has the focus. Without this wait Escape could land elsewhere,
      // and the check that it does nothing would pass without proving anything.
      ASSERT_TRUE(WaitFor([f] { return QGuiApplication::focusWindow() == f->windowHandle(); }));
      xin::Key("Escape");
      EXPECT_TRUE(f->isVisible());
      CloseCommand(f);
      closed = WaitFor([f] { return !f->isVisible(); });
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(sc.CaptureCount, 0);
  EXPECT_EQ(afterCalls, 0);
  // Qt returns null here only when its stack of override cursors is empty, so this proves that
  // each cursor set for the capture was also restored on the cancel path.
  EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(FixedSize, F8ClosesTheInfoWindowWhichNeverGetsIntoThePicture) {
  sc.SetShowInfoDialog(true);
  const TRect primary = platform::Monitors()[size_t(platform::PrimaryMonitorIndex())];
  // Right under the info window, at the monitor's top-right corner.
  const QPoint at(primary.Right - 60, 10);
  // Taken before the capture opens the info window, so the comparison fails if any part of that
  // window ends up in the result.
  const QImage before = Grab(at.x(), at.y(), 48, 48);
  auto result = RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureLargeIcon(); },
                                               [&](TFixedFrameOverlay* f) {
                                                 ASSERT_NE(frmPosition, nullptr);
                                                 EXPECT_TRUE(frmPosition->isVisible());
                                                 EXPECT_EQ(frmPosition->Label1->text(), kExpectedIconInfo);
                                                 xin::MoveTo(at.x(), at.y());
                                                 xin::Button(1, true);
                                                 xin::Button(1, false);
                                                 (void)f;
                                               });
  ASSERT_TRUE(result);
  ExpectSameImage(*result, before, "under the info window");

  result = RunOverlay<TFixedFrameOverlay>(
      [&] { return sc.CaptureSmallIcon(); },
      [&](TFixedFrameOverlay* f) {
        ASSERT_TRUE(WaitFor([f] { return QGuiApplication::focusWindow() == f->windowHandle(); }));
        xin::Key("F8");
        // The first F8 must also clear the global pointer. The second one finds no info window and
        // must leave both the overlay and the capture running.
        EXPECT_EQ(frmPosition, nullptr);
        xin::Key("F8");
        EXPECT_TRUE(f->isVisible());
        xin::Key("Return");
      });
  EXPECT_TRUE(result);
}

TEST_F(FixedSize, TheDimensionDialogSetsTheFrameAndInvalidTextKeepsTheLastValidNumber) {
  struct Case {
    const char* widthText;
    const char* heightText;
    int width, height;
  };
  // Text that is no number, or lies outside 1 to 10000, falls back to the last valid value, which
  // is 100 in a new dialog. So "abc", "20000" and "0" each give 100, while " 77" is accepted
  // despite its leading space. Case two also shows that the 300 of case one is not carried over.
  const std::vector<Case> cases = {
      {"300", "100", 300, 100}, {"abc", "20000", 100, 100}, {"0", " 77", 100, 77}};
  for (const Case& c : cases) {
    const QPoint at(400, 300);
    const QImage before = Grab(at.x(), at.y(), c.width, c.height);
    bool dialogSeen = false;
    auto dialog = [&](TSelectionDimensionForm* d) {
      // Set before the click so that the polling timer cannot enter this handler again while the
      // dialog is closing.
      dialogSeen = true;
      d->edWidth->setText(c.widthText);
      d->EdHeight->setText(c.heightText);
      QTest::mouseClick(d->OKBtn, Qt::LeftButton);
    };
    // RunOverlay waits for the frame overlay here, but the dialog comes first and blocks inside
    // the same capture call. A timer still fires in the dialog's event loop, so it can find the
    // dialog and answer it.
    QTimer dialogPoll;
    QObject::connect(&dialogPoll, &QTimer::timeout, [&] {
      // Gives null when no modal widget is open or when it is of another type, so early ticks do
      // nothing.
      auto* d = qobject_cast<TSelectionDimensionForm*>(QApplication::activeModalWidget());
      if (!dialogSeen && d && d->isVisible()) dialog(d);
    });
    dialogPoll.start(20);
    auto result = RunOverlay<TFixedFrameOverlay>([&] { return sc.CaptureSpecificSizeSelection(); },
                                                 [&](TFixedFrameOverlay* f) {
                                                   xin::MoveTo(at.x() + 3, at.y());
                                                   xin::MoveTo(at.x(), at.y());
                                                   EXPECT_EQ(f->X2 - f->X1, c.width);
                                                   EXPECT_EQ(f->Y2 - f->Y1, c.height);
                                                   xin::Button(1, true);
                                                   xin::Button(1, false);
                                                 });
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(result);
    // Unlike CaptureSpecificSize, this method stores the captured area in the ObjectR values, so
    // here 11 to 14 must have been replaced.
    EXPECT_EQ(sc.ObjectRLeft(), at.x());
    EXPECT_EQ(sc.ObjectRTop(), at.y());
    EXPECT_EQ(sc.ObjectRWidth(), c.width);
    EXPECT_EQ(sc.ObjectRHeight(), c.height);
    ExpectSameImage(*result, before, c.widthText);
  }
}

// Cancels the dialog once with its button and once through the window manager, and checks that
// both ways undo everything the capture had set up.
TEST_F(FixedSize, CancellingTheDimensionDialogReturnsNothingAndShowsTheMainWindow) {
  QMainWindow main;
  main.setGeometry(platform::ToQtGlobal(TRect::FromSize(200, 200, 300, 200)));
  main.show();
  // The window must really be on screen first; otherwise finding it not visible during the dialog
  // would not show that the capture had hidden it.
  ASSERT_TRUE(WaitFor([&] { return main.windowHandle()->isExposed(); }));
  // A capture object of its own, tied to this main window, so hiding and showing can be observed.
  // Its counters start at zero, independent of sc.
  TScreenCapture owned(&main);
  owned.SetDelay(0);
  owned.SetAuto(false);
  int after = 0;
  owned.SetOnAfterCapture([&](QObject*) { ++after; });
  sc.SetShowInfoDialog(true);
  owned.SetShowInfoDialog(true);
  for (bool byCloseCommand : {false, true}) {
    bool mainHidden = false;
    // A QPointer turns null by itself when its object is destroyed. The later check therefore
    // proves that the window was deleted, not just that a global pointer was cleared.
    QPointer<TfrmPosition> info;
    // The template argument is the dialog this time, because it is the only form that appears
    // before the cancel.
    auto result = RunOverlay<TSelectionDimensionForm>([&] { return owned.CaptureSpecificSizeSelection(); },
                                                      [&](TSelectionDimensionForm* d) {
                                                        mainHidden = !main.isVisible();
                                                        info = frmPosition;
                                                        // Falls back to an empty string when there is no
                                                        // info window, so the comparison fails normally
                                                        // instead of dereferencing null.
                                                        EXPECT_EQ(info ? info->Label1->text() : QString(),
                                                                  "Select capture dimensions.");
                                                        if (byCloseCommand)
                                                          CloseCommand(d);
                                                        else
                                                          QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
                                                        WaitFor([d] { return !d->isVisible(); });
                                                      });
    EXPECT_TRUE(mainHidden);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(info, nullptr) << "the info window is gone";
    EXPECT_EQ(CaptureSpecificRect::CaptureSpecificRectForm, nullptr)
        << "the overlay never showed and is freed";
    EXPECT_EQ(after, 0);
    EXPECT_EQ(owned.CaptureCount, 0);
    EXPECT_FALSE(QApplication::overrideCursor());
  }
}

// Exercises the dimension form alone, without a capture. The later steps build on the values left
// by earlier ones, so their order matters.
TEST(SelectionDimensionForm, LayoutStepsAndTheIncrementMenu) {
  TSelectionDimensionForm d;
  EXPECT_EQ(d.windowTitle(), "Selection Dimensions");
  EXPECT_EQ(d.size(), QSize(242, 175));
  EXPECT_EQ(d.edWidth->text(), "100");
  EXPECT_EQ(d.EdHeight->text(), "100");
  EXPECT_EQ(d.UpDown1->Min(), 1);
  EXPECT_EQ(d.UpDown2->Max(), 10000);
  EXPECT_EQ(d.UpDown1->Increment(), 100);
  EXPECT_EQ(d.findChild<QLineEdit*>("edWidth"), d.edWidth);
  EXPECT_EQ(d.findChild<QAction*>("N201"), d.N201);
  // The check mark shows the step in use.
  EXPECT_TRUE(d.N1001->isChecked());
  const std::vector<QString> captions = {"1", "5", "10", "20", "40", "50", "100"};
  const QList<QAction*> items = d.Increment1->actions();
  // Asserted before the loop because the loop indexes the menu's actions by caption position.
  ASSERT_EQ(items.size(), qsizetype(captions.size()));
  for (size_t i = 0; i < captions.size(); ++i) EXPECT_EQ(items[qsizetype(i)]->text(), captions[i]);

  d.show();
  ASSERT_TRUE(WaitFor([&] { return d.isVisible(); }));
  // Delivers a context-menu request straight to the edit field. The event carries both the local
  // and the global position, which must describe the same point.
  QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, QPoint(5, 5), d.edWidth->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(d.edWidth, &menuRequest);
  EXPECT_TRUE(WaitFor([&] { return d.PopupMenu1->isVisible(); }));
  // An open popup grabs mouse input, so it has to be closed before the button clicks below.
  d.PopupMenu1->hide();

  struct Case {
    QAction* item;
    int step;
  };
  // One menu choice sets the step for both fields and moves the check mark away from the default
  // 100. With step 20, up from 100 gives 120 in the width and down gives 80 in the height.
  for (const Case& c : std::vector<Case>{{d.N201, 20}, {d.N11, 1}, {d.N501, 50}}) {
    c.item->trigger();
    EXPECT_TRUE(c.item->isChecked());
    EXPECT_FALSE(d.N1001->isChecked());
    // Starts both fields from 100 again, since the previous step size left them at other values.
    d.UpDown1->SetPosition(100);
    d.UpDown2->SetPosition(100);
    QTest::mouseClick(d.UpDown1->UpButton, Qt::LeftButton);
    QTest::mouseClick(d.UpDown2->DownButton, Qt::LeftButton);
    EXPECT_EQ(d.edWidth->text(), QString::number(100 + c.step));
    EXPECT_EQ(d.EdHeight->text(), QString::number(100 - c.step));
  }
  // The range holds; a step from invalid text starts at the last valid number.
  d.N1001->trigger();
  // With the step back at 100, one step up would reach 10050; it is held at the maximum of 10000.
  d.UpDown1->SetPosition(9950);
  QTest::mouseClick(d.UpDown1->UpButton, Qt::LeftButton);
  EXPECT_EQ(d.edWidth->text(), "10000");
  // 50 - 100 would be negative, so the result is held at the minimum of 1.
  d.EdHeight->setText("50");
  QTest::mouseClick(d.UpDown2->DownButton, Qt::LeftButton);
  EXPECT_EQ(d.EdHeight->text(), "1");
  // The last valid width is the 10000 from the clamped step above, so one step down gives 9900.
  // The digits 12 in the invalid text are not used.
  d.edWidth->setText("12x");
  QTest::mouseClick(d.UpDown1->DownButton, Qt::LeftButton);
  EXPECT_EQ(d.edWidth->text(), "9900");
  d.reject();
  // The form reports its own cancel code. QDialog::Rejected is 0, so code that tests the result
  // must not compare it with that constant.
  EXPECT_EQ(d.result(), 2);
}

// Contrasts CaptureSpecificRegion, which counts from the chosen monitor's corner, with
// CaptureSpecificRegionPure, which takes screen coordinates and ignores both MonitorNum and the
// pointer.
TEST_F(FixedSize, RegionsRelativeToTheMonitorAndInScreenCoordinates) {
  UseMonitors({{"*A", QRect(0, 0, 1600, 1200)}, {"B", QRect(1600, 0, 1600, 1200)}});
  struct Case {
    bool pure;
    int monitorNum;  // 1: monitor B by number
    QPoint pointer;
    QPoint expectedAt;  // root coordinates of the captured area
  };
  // The request is (10, 20) each time. On monitor B the relative form lands at 1600 + 10 = 1610;
  // with -1 the pointer decides, so x = 2000 selects B and x = 300 selects A. The pure form stays
  // at (10, 20).
  const std::vector<Case> cases = {
      {false, 1, {300, 300}, {1610, 20}}, {false, -1, {2000, 500}, {1610, 20}},
      {false, -1, {300, 500}, {10, 20}},  {true, 1, {2000, 500}, {10, 20}},
      {true, -1, {2000, 500}, {10, 20}},
  };
  int count = 0;
  for (const Case& c : cases) {
    // The 1 in the table only means monitor B; the real index is looked up, as the platform's
    // order may differ.
    sc.SetMonitorNum(c.monitorNum < 0 ? -1 : MonitorIndexOf(QRect(1600, 0, 1600, 1200)));
    xin::MoveTo(c.pointer.x(), c.pointer.y());
    testx::Pump(50);
    // Read before the capture, because the pure form's Object values are checked against the
    // window that was in the foreground at that time.
    const TRect fg = platform::WindowRect(platform::ForegroundWindow());
    const QImage before = Grab(c.expectedAt.x(), c.expectedAt.y(), 100, 50);
    // Planted again in each round, as a pure capture sets it to 10. Only this field needs it,
    // being the one the relative branch checks.
    sc.SetObjectRLeft(11);
    auto result =
        c.pure ? sc.CaptureSpecificRegionPure(10, 20, 100, 50) : sc.CaptureSpecificRegion(10, 20, 100, 50);
    ++count;
    ASSERT_TRUE(result);
    ExpectSameImage(*result, before, c.pure ? "pure" : "relative");
    EXPECT_EQ(result->PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(afterCalls, count);
    if (c.pure) {
      EXPECT_EQ(sc.ObjectRLeft(), 10);
      EXPECT_EQ(sc.ObjectRTop(), 20);
      EXPECT_EQ(sc.ObjectRWidth(), 100);
      EXPECT_EQ(sc.ObjectRHeight(), 50);
      // The foreground window's position is stored relative to the captured region's corner, hence
      // the region's 10 and 20 are subtracted.
      EXPECT_EQ(sc.ObjectLeft(), fg.Left - 10);
      EXPECT_EQ(sc.ObjectTop(), fg.Top - 20);
      EXPECT_EQ(sc.ObjectWidth(), fg.Width());
    } else {
      EXPECT_EQ(sc.ObjectRLeft(), 11) << "unchanged";
    }
  }
}

TEST_F(FixedSize, RegionsOffEveryMonitorAreBlack) {
  // B is shorter than the screen: below it the screen has pixels but no monitor shows them.
  UseMonitors({{"*A", QRect(0, 0, 1600, 1200)}, {"B", QRect(1600, 0, 1600, 1000)}});
  struct Case {
    bool pure;
    QRect area;  // root coordinates
  };
  // Each area sticks out past the monitors. The first spans x 3150 to 3249 and y 950 to 1049, but
  // B ends at x = 3200 and y = 1000, so only its top-left 50 by 50 pixels show a picture.
  const std::vector<Case> cases = {{true, QRect(3150, 950, 100, 100)},
                                   {true, QRect(-30, -20, 60, 50)},
                                   {false, QRect(1550, 1150, 100, 100)}};
  // A starts at the root origin, so coordinates relative to it equal root coordinates and one
  // table can serve both methods.
  sc.SetMonitorNum(MonitorIndexOf(QRect(0, 0, 1600, 1200)));
  for (const Case& c : cases) {
    // The grab is limited to the 3200 by 1200 screen. For the area starting at (-30, -20) this
    // leaves 30 by 30 pixels at the origin.
    const QRect onScreen = c.area & QRect(0, 0, 3200, 1200);
    const QImage visible = Grab(onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
    auto result = c.pure
                      ? sc.CaptureSpecificRegionPure(c.area.x(), c.area.y(), c.area.width(), c.area.height())
                      : sc.CaptureSpecificRegion(c.area.x(), c.area.y(), c.area.width(), c.area.height());
    ASSERT_TRUE(result);
    // The result keeps the requested size even where nothing was visible; the missing part is
    // filled, not cut off.
    ASSERT_EQ(result->Width(), c.area.width());
    ASSERT_EQ(result->Height(), c.area.height());
    for (int y = 0; y < c.area.height(); ++y)
      for (int x = 0; x < c.area.width(); ++x) {
        const QPoint p = c.area.topLeft() + QPoint(x, y);
        const bool onMonitor = QRect(0, 0, 1600, 1200).contains(p) || QRect(1600, 0, 1600, 1000).contains(p);
        // The reference is read only for points on a monitor, which keeps the index inside the
        // clipped grab. The mask drops the alpha byte, so only the colours are compared.
        const QRgb expected = onMonitor ? visible.pixel(p - onScreen.topLeft()) & 0xffffffu : 0u;
        ASSERT_EQ(result->Pixel(x, y) & 0xffffffu, expected) << x << "," << y;
      }
  }
}

TEST_F(FixedSize, WhatTheMonitorsNoLongerShowAfterTheWaitIsRefused) {
  const QRect a(0, 0, 1600, 1200), b(1600, 0, 1600, 1200);
  // During the wait monitor B goes: the capture must see the monitors as they are then.
  CaptureWaitHook = [](int) { testx::SetMonitors({{"*A", QRect(0, 0, 1600, 1200)}}); };
  // Runs on every exit, including a failed ASSERT. The hook is global, so leaving it set would
  // remove monitors during later tests as well.
  const auto restore = qScopeGuard([] {
    CaptureWaitHook = nullptr;
    testx::ResetMonitors();
    CoverAgain();
  });
  // A nonzero delay makes the capture wait, which gives the hook its chance to run.
  sc.SetDelay(100);
  struct Case {
    const char* what;
    bool onB;  // MonitorNum names B (else A)
    std::function<std::unique_ptr<TBitmap>()> capture;
    // Part of the expected error message. It tells a monitor that is gone from an area that no
    // remaining monitor shows.
    const char* refusal;  // nullptr: captured
  };
  // Judged after B has gone. The pure region at x 2000 lies wholly on B and is refused; the one at
  // 1500 keeps its left half on A and succeeds. With A named, relative x 1700 is refused for its
  // position, since A itself still exists.
  const std::vector<Case> cases = {
      {"a region on B", false, [&] { return sc.CaptureSpecificRegionPure(2000, 100, 200, 100); },
       "fora de todos os monitores"},
      {"a region on A and B", false, [&] { return sc.CaptureSpecificRegionPure(1500, 100, 200, 100); },
       nullptr},
      {"a region of monitor B", true, [&] { return sc.CaptureSpecificRegion(100, 100, 200, 100); },
       "deixou de existir"},
      {"a region past A's right edge", false, [&] { return sc.CaptureSpecificRegion(1700, 100, 200, 100); },
       "fora de todos os monitores"},
      {"monitor B", true, [&] { return sc.SpeedCaptureDesktop(); }, "deixou de existir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The hook removed B in the previous round, so both monitors are restored before the index is
    // looked up.
    UseMonitors({{"*A", a}, {"B", b}});
    sc.SetMonitorNum(MonitorIndexOf(c.onB ? b : a));
    const int count = sc.CaptureCount;
    if (c.refusal) {
      try {
        (void)c.capture();
        ADD_FAILURE() << "captured";
      } catch (const ECaptureError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).contains(c.refusal)) << e.what();
      }
      // A refused capture must leave the counter as it was.
      EXPECT_EQ(sc.CaptureCount, count);
      continue;
    }
    // Still on a monitor: what no monitor shows any more is black, the rest the screen's.
    const QImage onA = Grab(1500, 100, 100, 100);
    const auto result = c.capture();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Width(), 200);
    ASSERT_EQ(result->Height(), 100);
    // The region starts at x = 1500 and A ends at 1600, so columns 0 to 99 must match the grab and
    // columns 100 to 199 must be black.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        ASSERT_EQ(result->Pixel(x, y) & 0xffffffu, x < 100 ? onA.pixel(x, y) & 0xffffffu : 0u)
            << x << "," << y;
  }
}

TEST_F(FixedSize, EmptyAndOversizedRegions) {
  auto empty = sc.CaptureSpecificRegion(10, 10, 0, 50);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Empty());
  auto pure = sc.CaptureSpecificRegionPure(10, 10, 50, 0);
  ASSERT_TRUE(pure);
  EXPECT_TRUE(pure->Empty());
  // The request was 50 wide and 0 high, yet the stored width is 0: one empty side makes the whole
  // stored area empty.
  EXPECT_EQ(sc.ObjectRWidth(), 0);
  EXPECT_EQ(afterCalls, 2) << "after-steps run for an empty region";

  // Larger than any capture may be: a clear error, before anything happens.
  auto small = sc.CaptureSpecificRegion(0, 0, 20, 20);
  ASSERT_TRUE(small);
  int before = 0;
  // Connected only after the three successful captures, so it counts nothing but the refused
  // calls.
  sc.SetOnBeforeCapture([&](QObject*) { ++before; });
  // The last call runs without RunOverlay, so nobody would supply input. It can return only
  // because the size is refused before the overlay waits for the user.
  const std::vector<std::function<void()>> oversized = {
      [&] { sc.CaptureSpecificRegion(0, 0, 100000, 100000); },
      [&] { sc.CaptureSpecificRegionPure(0, 0, 30000, 30000); },
      [&] { sc.CaptureSpecificSize(20000, 20000); },
  };
  for (const auto& call : oversized) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const ECaptureError& e) {
      EXPECT_TRUE(QString::fromStdString(e.what()).contains("demasiado grande")) << e.what();
    }
  }
  EXPECT_EQ(before, 0);
  // The two empty captures and the 20 by 20 one were counted; the three refused calls were not.
  EXPECT_EQ(sc.CaptureCount, 3);
  EXPECT_EQ(sc.Bitmap().Width(), 20) << "the last picture is kept";
}
