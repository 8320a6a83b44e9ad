// The program as a whole under KWin at output scale 1.5 (scripts/test starts
// a second KWin bed so): a full-screen raw Wayland window drawing known
// pixels at the output's own resolution through KWin's fractional scales
// (known_pixels_client), captured by every mode, pixel for pixel, in the
// output's physical pixels. Our own overlay over the frozen picture (Qt 6.4
// draws it at 2, KWin shrinks it) is dragged on through KWin's fake input,
// and our full-screen view, shown by this process, is looked at through KWin.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include "KWinFixtures.h"
#include "app/fullscrn.h"
#include "support/KnownPixelsClient.h"

namespace {

using kwintest::TRun;

// The bed's output: 1280 × 800 logical (kwin_wayland --width, --height) at
// scale 1.5, so 1920 × 1200 pixels.
constexpr QSize kPhysical(1920, 1200);
constexpr QPoint kLogicalMiddle(640, 400);

class KWinScaled : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    client_ = new fixtures::TKnownPixelsClient(QStringLiteral("lumeda known pixels"));
    expected_ = new QImage(kwintest::Pattern(kPhysical));
  }
  static void TearDownTestSuite() {
    delete client_;
    delete expected_;
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(client_->WaitShown(kPhysical))
        << "the window never drew at the output's pixels: " << client_->Said();
    // KWin shows a new window from its next frame on: wait until a capture sees it.
    ASSERT_TRUE(fixtures::WaitFor([&] { return Capture({"desktop"}) == *expected_; }, 20000))
        << "KWin never showed the window: " << last_.err.toStdString();
  }

  QImage Capture(const QStringList& mode, const QStringList& input = {}) {
    return kwintest::CapturedPicture(dir_.filePath("shot.png"), mode, input, &last_);
  }

  static inline fixtures::TKnownPixelsClient* client_ = nullptr;
  static inline QImage* expected_ = nullptr;
  QTemporaryDir dir_;
  TRun last_;
};

TEST_F(KWinScaled, EveryModeGivesTheOutputsOwnPixels) {
  const struct {
    QStringList mode;
    QRect part;  // of the window's picture, physical pixels
  } cases[] = {
      {{"window"}, expected_->rect()},
      {{"desktop"}, expected_->rect()},
      {{"all"}, expected_->rect()},
      {{"region", "101,51,301,201"}, {101, 51, 301, 201}},
      {{"monitor-region", "7,9,64,48"}, {7, 9, 64, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.join(' ').toStdString());
    const QImage shot = Capture(c.mode);
    ASSERT_EQ(last_.status, 0) << last_.err.toStdString();
    EXPECT_EQ(shot.size(), c.part.size());
    EXPECT_EQ(shot, expected_->copy(c.part));
  }
}

TEST_F(KWinScaled, AWindowByIdIsItsOwnPixels) {
  const QStringList click{"click", QString::number(kLogicalMiddle.x()), QString::number(kLogicalMiddle.y())};
  const TRun picked = kwintest::RunAnsweringPicker({"--capture", "pick"}, click);
  ASSERT_EQ(picked.status, 0) << picked.err.toStdString();
  const QString id = QString::fromLatin1(picked.out).trimmed();
  ASSERT_FALSE(QUuid::fromString(id).isNull()) << "not KWin's id: " << id.toStdString();
  for (const QStringList& mode : {QStringList{"handle", id}, QStringList{"handle", id, "--client"}}) {
    SCOPED_TRACE(mode.join(' ').toStdString());
    EXPECT_EQ(Capture(mode), *expected_) << last_.err.toStdString();
  }
}

// A drag on the area overlay through KWin's fake input, in KWin's logical
// coordinates, selects the frozen picture's pixels under it: each corner is
// its logical place times 1.5, halves away from the output's corner (as
// KWin and sway place a window's edges).
TEST_F(KWinScaled, ADragOnTheAreaOverlaySelectsThePhysicalPixelsUnderIt) {
  const struct {
    QPoint from, to;  // logical
    QRect part;       // physical
  } cases[] = {
      {{100, 50}, {300, 250}, {QPoint(150, 75), QPoint(449, 374)}},
      {{101, 51}, {302, 203}, {QPoint(152, 77), QPoint(452, 304)}},       // halves: 151.5, 76.5, 304.5
      {{1001, 601}, {811, 407}, {QPoint(1217, 611), QPoint(1501, 901)}},  // up and left
      {{0, 0}, {7, 5}, {QPoint(0, 0), QPoint(10, 7)}},
  };
  kwintest::TFakePointer pointer;
  ASSERT_TRUE(pointer.WaitReady());
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("from %1,%2 to %3,%4")
                     .arg(c.from.x())
                     .arg(c.from.y())
                     .arg(c.to.x())
                     .arg(c.to.y())
                     .toStdString());
    const QString file = dir_.filePath("area.png");
    QFile::remove(file);
    // The overlay is up once it has taken the keyboard from the raw window.
    ASSERT_TRUE(client_->WaitActive(true)) << client_->Said();
    QProcess program;
    program.start(LUMEDA_PROGRAM, {"--capture", "area", "-o", file});
    ASSERT_TRUE(client_->WaitActive(false)) << "the overlay never came up: " << client_->Said();
    const QStringList drag{"drag", QString::number(c.from.x()), QString::number(c.from.y()),
                           QString::number(c.to.x()), QString::number(c.to.y())};
    EXPECT_EQ(QProcess::execute(LUMEDA_FAKE_INPUT, drag), 0);
    const TRun run = fixtures::FinishProgram(program);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QImage shot = fixtures::Rgb32(QImage(file));
    EXPECT_EQ(shot.size(), c.part.size());
    EXPECT_EQ(shot, expected_->copy(c.part));
  }
}

// The full-screen view shows a picture one pixel per physical pixel: a
// picture of the output's size fills the output exactly, with no band of the
// view's background and no scroll bar. Drawn at Qt's ratio of 2, it filled
// three quarters of the output, inside a band of the background.
TEST_F(KWinScaled, TheFullScreenViewFillsTheOutputWithAPictureOfItsSize) {
  const QColor colour(200, 30, 60);
  QImage picture(kPhysical, QImage::Format_RGB32);
  picture.fill(colour);
  TFullScreen view;
  view.SetPicture(picture);
  EXPECT_EQ(view.Image1->minimumSize(), QSize(1280, 800));
  view.show();
  // KWin's own picture of the output, once the view is on it.
  QImage shot;
  ASSERT_TRUE(fixtures::WaitFor(
      [&] {
        shot = Capture({"desktop"});
        return !shot.isNull() && shot.pixelColor(shot.rect().center()) == colour;
      },
      20000))
      << "the view never showed: " << last_.err.toStdString();
  ASSERT_EQ(shot.size(), kPhysical);
  int others = 0;
  QPoint first(-1, -1);
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) != colour && others++ == 0) first = QPoint(x, y);
  EXPECT_EQ(others, 0) << "pixels not the picture's, the first at " << first.x() << "," << first.y();
}

}  // namespace
