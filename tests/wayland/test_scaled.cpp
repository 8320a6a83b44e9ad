// The program as a whole on sway with its second output at a scale other
// than 1: a raw Wayland window (known_pixels_client) floating on that output,
// captured as the active window, by its container id, and within the
// desktop, a region and all monitors, each at its place in physical pixels.
// At 2 the window draws known pixels at the output's own resolution and
// every pixel must match. At 1.5 sway 1.7 draws the window at 2 and shrinks
// it, blending neighbouring pixels: the window draws large solid blocks,
// and the inside of each must keep its colour, at its place. The output
// goes back to scale 1 afterwards, as the bed's other tests expect it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Backgrounds.h"
#include "BedReady.h"
#include "SwayMsg.h"
#include "SwayTree.h"
#include "support/KnownPixel.h"
#include "support/KnownPixelsClient.h"
#include "support/KnownWindow.h"
#include "support/ProgramRun.h"

namespace {

const QString kTitle = QStringLiteral("lumeda known pixels scaled");
// Where sway puts the window's container on output 2 (layout coordinates),
// and the window's own logical size.
constexpr QPoint kAt(840, 40);
constexpr QSize kLogical(100, 80);
// How far in from a block's edges its colour must be exact at 1.5.
constexpr int kBlockInside = 3;

fixtures::TProgramRun RunProgram(const QStringList& args) {
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  return fixtures::FinishProgram(p);
}

// Output 2 at a scale, the raw window floating and focused on it.
class SwayAtScale : public ::testing::Test {
 protected:
  // Whether `shot` shows the window's own surface with its top-left corner
  // at `at`; what differs otherwise.
  using TShows = std::function<std::string(const QImage& shot, QPoint at)>;

  static void StartAt(double scale, fixtures::TKnownPixelsClient::TDrawing drawing) {
    scale_ = scale;
    ASSERT_TRUE(bed::WaitUntilReady());
    ASSERT_TRUE(bed::Sway({"output", "HEADLESS-2", "scale", QString::number(scale)}));
    ASSERT_TRUE(
        bed::Sway({"for_window", QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "floating", "enable"}));
    client_ = new fixtures::TKnownPixelsClient(kTitle, kLogical, drawing);
    ASSERT_TRUE(fixtures::WaitFor([] { return bed::Node(kTitle).has_value(); }, 10000)) << client_->Said();
    ASSERT_TRUE(bed::Sway({QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "move", "absolute", "position",
                           QString::number(kAt.x()), QString::number(kAt.y()), ",", "focus"}));
    // sway asks every window for the whole scale at or above the output's.
    const int drawnAt = int(std::ceil(scale));
    ASSERT_TRUE(client_->WaitShown(kLogical * drawnAt))
        << "never drew at " << drawnAt << ": " << client_->Said();
    ASSERT_TRUE(fixtures::WaitFor(
        [] {
          const auto n = bed::Node(kTitle);
          return n && n->Focused && n->Frame.topLeft() == kAt && n->Surface.size() == kLogical;
        },
        15000));
    node_ = *bed::Node(kTitle);
  }
  static void TearDownTestSuite() {
    delete client_;
    client_ = nullptr;
    EXPECT_TRUE(bed::Sway({"output", "HEADLESS-2", "scale", "1"}));
  }

  // A layout rectangle on output 2 in the screen's physical pixels: output 2
  // keeps its layout corner; each edge's distance from it times the scale,
  // rounded.
  static QRect Physical(const QRect& r) {
    const QPoint corner = bed::kOutput2.topLeft();
    const auto at = [](int from, int d) { return from + int(std::lround(d * scale_)); };
    const int left = at(corner.x(), r.x() - corner.x()), top = at(corner.y(), r.y() - corner.y());
    return QRect(QPoint(left, top), QPoint(at(corner.x(), r.x() + r.width() - corner.x()) - 1,
                                           at(corner.y(), r.y() + r.height() - corner.y()) - 1));
  }

  // Waits until sway shows the window at the scale (from its next frame on).
  void AwaitShown(const TShows& shows) {
    ASSERT_TRUE(dir_.isValid());
    std::string differs = "no capture";
    ASSERT_TRUE(fixtures::WaitFor(
        [&] {
          const QImage shot = Capture({"handle", Id(), "--client"});
          differs = shot.isNull() ? last_.err.toStdString() : shows(shot, {0, 0});
          return differs.empty();
        },
        20000))
        << "sway never showed the window: " << differs;
  }

  // Every mode's picture is as large as the screen's rectangle it shows, and
  // shows the window's surface at its place there.
  void ExpectEveryMode(const TShows& shows) {
    const QRect surface = Physical(node_.Surface), frame = Physical(node_.Frame);
    const QRect monitor2(bed::kOutput2.topLeft(), bed::kOutput2.size());  // its pixels: 640 × 480
    const struct {
      QStringList mode;
      QRect shows;  // the screen's rectangle the picture shows, physical pixels
    } cases[] = {
        {{"handle", Id(), "--client"}, surface},
        {{"handle", Id()}, frame},
        {{"window"}, frame},
        {{"desktop", "--monitor", "1"}, monitor2},
        {{"all"}, QRect(0, 0, 1440, 600)},
        {{"region", fixtures::Rect(TRect::FromSize(surface.x() - 3, surface.y() - 5, 250, 200))},
         QRect(surface.x() - 3, surface.y() - 5, 250, 200)},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mode.join(' ').toStdString());
      const QImage shot = Capture(c.mode);
      ASSERT_EQ(last_.status, 0) << last_.err.toStdString();
      EXPECT_EQ(shot.size(), c.shows.size());
      EXPECT_EQ(shows(shot, surface.topLeft() - c.shows.topLeft()), "");
    }
  }

  static QString Id() { return QString::number(node_.Id); }

  QImage Capture(const QStringList& mode) {
    const QString file = dir_.filePath("shot.png");
    QFile::remove(file);
    last_ = RunProgram(QStringList{"--capture"} + mode + QStringList{"-o", file});
    return last_.status == 0 ? fixtures::Rgb32(QImage(file)) : QImage();
  }

  static inline double scale_ = 1;
  static inline fixtures::TKnownPixelsClient* client_ = nullptr;
  static inline bed::TNode node_;
  QTemporaryDir dir_;
  fixtures::TProgramRun last_;
};

class SwayScaled : public SwayAtScale {
 protected:
  static void SetUpTestSuite() { StartAt(2, fixtures::TKnownPixelsClient::kKnownPixels); }
  void SetUp() override { AwaitShown(knownPixels_); }

  // The known pixels, every one of them, at that place.
  const TShows knownPixels_ = [expected = fixtures::Pattern(kLogical * 2)](const QImage& shot, QPoint at) {
    const auto found = fixtures::Find(shot, expected);
    if (found == at) return std::string();
    return found
               ? QStringLiteral("the window's pixels at %1,%2").arg(found->x()).arg(found->y()).toStdString()
               : std::string("the window's pixels are nowhere");
  };
};

TEST_F(SwayScaled, EveryModeHasTheWindowsPixelsAtTheirPhysicalPlace) { ExpectEveryMode(knownPixels_); }

class SwayFractional : public SwayAtScale {
 protected:
  static void SetUpTestSuite() { StartAt(1.5, fixtures::TKnownPixelsClient::kBlocks); }
  void SetUp() override { AwaitShown(blocks_); }

  // Each block's inside in its colour: block k spans, from the surface's
  // corner, its logical edges times the scale, rounded.
  const TShows blocks_ = [](const QImage& shot, QPoint at) {
    const auto edge = [](int logical) { return int(std::lround(logical * scale_)); };
    for (int row = 0; row * fixtures::kKnownBlock < kLogical.height(); ++row)
      for (int column = 0; column * fixtures::kKnownBlock < kLogical.width(); ++column) {
        const int left = edge(column * fixtures::kKnownBlock),
                  right = edge(std::min((column + 1) * fixtures::kKnownBlock, kLogical.width())),
                  top = edge(row * fixtures::kKnownBlock),
                  bottom = edge(std::min((row + 1) * fixtures::kKnownBlock, kLogical.height()));
        const QRgb want = 0xff000000 | fixtures::KnownBlock(column, row);
        for (int y = top + kBlockInside; y < bottom - kBlockInside; ++y)
          for (int x = left + kBlockInside; x < right - kBlockInside; ++x) {
            const QPoint p = at + QPoint(x, y);
            if (!shot.rect().contains(p) || shot.pixel(p) != want)
              return QStringLiteral("block %1,%2 at %3,%4: %5 instead of %6")
                  .arg(column)
                  .arg(row)
                  .arg(p.x())
                  .arg(p.y())
                  .arg(shot.rect().contains(p) ? shot.pixel(p) : 0u, 8, 16, QLatin1Char('0'))
                  .arg(want, 8, 16, QLatin1Char('0'))
                  .toStdString();
          }
      }
    return std::string();
  };
};

TEST_F(SwayFractional, EveryModeHasTheWindowsBlocksAtTheirPhysicalPlace) { ExpectEveryMode(blocks_); }

}  // namespace
