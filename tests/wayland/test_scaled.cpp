// The program as a whole on sway with its second output at scale 2: a raw
// Wayland window drawing known pixels at the output's own resolution
// (known_pixels_client), floating on that output, captured as the active
// window, by its container id, and within the desktop, a region and all
// monitors, each pixel for pixel at its place in physical pixels. The output
// goes back to scale 1 afterwards, as the bed's other tests expect it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Backgrounds.h"
#include "BedReady.h"
#include "SwayMsg.h"
#include "SwayTree.h"
#include "support/KnownPixelsClient.h"
#include "support/KnownWindow.h"
#include "support/ProgramRun.h"

namespace {

const QString kTitle = QStringLiteral("lumeda known pixels scaled");
constexpr int kScale = 2;
// Where sway puts the window's container on output 2 (layout coordinates),
// and the window's own logical size.
constexpr QPoint kAt(840, 40);
constexpr QSize kLogical(100, 80);

// A layout rectangle on output 2 in the screen's physical pixels: output 2
// keeps its layout corner, its pixels run at the scale from there.
QRect Physical(const QRect& r) {
  const QPoint corner = bed::kOutput2.topLeft();
  return {corner + (r.topLeft() - corner) * kScale, r.size() * kScale};
}

fixtures::TProgramRun RunProgram(const QStringList& args) {
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  return fixtures::FinishProgram(p);
}

class SwayScaled : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(bed::WaitUntilReady());
    ASSERT_TRUE(bed::Sway({"output", "HEADLESS-2", "scale", QString::number(kScale)}));
    ASSERT_TRUE(
        bed::Sway({"for_window", QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "floating", "enable"}));
    client_ = new fixtures::TKnownPixelsClient(kTitle, kLogical);
    ASSERT_TRUE(fixtures::WaitFor([] { return bed::Node(kTitle).has_value(); }, 10000)) << client_->Said();
    ASSERT_TRUE(bed::Sway({QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "move", "absolute", "position",
                           QString::number(kAt.x()), QString::number(kAt.y()), ",", "focus"}));
    ASSERT_TRUE(client_->WaitShown(kLogical * kScale)) << "never drew at scale 2: " << client_->Said();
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

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Sway shows the window's frame at scale 2 from its next frame on.
    ASSERT_TRUE(fixtures::WaitFor(
        [&] {
          return Capture({"handle", Id(), "--client"}) == expected_;
        },
        20000))
        << "sway never showed the window: " << last_.err.toStdString();
  }

  static QString Id() { return QString::number(node_.Id); }

  QImage Capture(const QStringList& mode) {
    const QString file = dir_.filePath("shot.png");
    QFile::remove(file);
    last_ = RunProgram(QStringList{"--capture"} + mode + QStringList{"-o", file});
    return last_.status == 0 ? fixtures::Rgb32(QImage(file)) : QImage();
  }

  static inline fixtures::TKnownPixelsClient* client_ = nullptr;
  static inline bed::TNode node_;
  const QImage expected_ = fixtures::Pattern(kLogical * kScale);
  QTemporaryDir dir_;
  fixtures::TProgramRun last_;
};

TEST_F(SwayScaled, EveryModeHasTheWindowsPixelsAtTheirPhysicalPlace) {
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
    EXPECT_EQ(fixtures::Find(shot, expected_), surface.topLeft() - c.shows.topLeft());
  }
}

}  // namespace
