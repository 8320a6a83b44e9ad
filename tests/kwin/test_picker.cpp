// The window modes under KWin (scripts/kwin-bed) that go through KWin's own
// picker, answered with kwin_fake_input: "object" gives the clicked window
// with its frame, pick prints KWin's id of it, and handle takes that id, with
// the frame or (--client) the window's own pixels only. Escape or the right
// button cancel the picker; a wrong id is one clear line.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QWindow>
#include <optional>
#include <utility>

#include "KWinFixtures.h"

namespace {

using kwintest::TRun;

// Inside the window's own surface whatever frame KWin gives it.
QStringList ClickMiddle() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  return {"click", QString::number(screen.center().x()), QString::number(screen.center().y())};
}

using fixtures::Find;

class KWinPicker : public ::testing::Test {
 protected:
  // A window large enough that a click in the middle of the screen is on its
  // own surface wherever KWin places it.
  static constexpr QSize kSize{1000, 600};
  static void SetUpTestSuite() {
    window_ = new kwintest::TKnownWindow;
    window_->resize(kSize);
    window_->show();
  }
  static void TearDownTestSuite() { delete window_; }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(fixtures::WaitFor(
        [] { return window_->Painted && window_->windowHandle()->isExposed() && window_->size() == kSize; },
        10000))
        << "our window did not come up";
    // KWin shows a new window from its next frame on, then frames it: wait
    // until the active window's capture holds what the window shows.
    ASSERT_TRUE(fixtures::WaitFor(
        [&] {
          framed_ = Capture({"window"});
          return !framed_.isNull() && Find(framed_, window_->Expected()).has_value();
        },
        20000))
        << "KWin never showed our window: " << last_.err.toStdString();
  }

  // The program's picture of a capture (the picker answered with input when
  // given), null when there is none.
  QImage Capture(const QStringList& mode, const QStringList& input = {}) {
    return kwintest::CapturedPicture(dir_.filePath("shot.png"), mode, input, &last_);
  }

  static kwintest::TKnownWindow* window_;
  QTemporaryDir dir_;
  TRun last_;
  QImage framed_;  // the active window, our own, with KWin's frame
};

kwintest::TKnownWindow* KWinPicker::window_ = nullptr;

TEST_F(KWinPicker, ObjectPickAndHandleGiveTheClickedWindow) {
  const QImage own = window_->Expected();
  ASSERT_GT(framed_.height(), own.height()) << "KWin gave our window no title bar";

  EXPECT_EQ(Capture({"object"}, ClickMiddle()), framed_) << last_.err.toStdString();

  const TRun picked = kwintest::RunAnsweringPicker({"--capture", "pick"}, ClickMiddle());
  ASSERT_EQ(picked.status, 0) << picked.err.toStdString();
  const QString id = QString::fromLatin1(picked.out).trimmed();
  ASSERT_FALSE(QUuid::fromString(id).isNull()) << "not KWin's id: " << id.toStdString();

  EXPECT_EQ(Capture({"handle", id}), framed_) << last_.err.toStdString();
  EXPECT_EQ(Capture({"handle", id, "--client"}), own) << last_.err.toStdString();
}

TEST_F(KWinPicker, CancellingThePickerCapturesNothing) {
  const QStringList escape{"key", "escape"};
  const QStringList rightClick = ClickMiddle() << "right";
  for (const auto& [mode, input] :
       {std::pair{QStringLiteral("object"), escape}, std::pair{QStringLiteral("object"), rightClick},
        std::pair{QStringLiteral("pick"), escape}, std::pair{QStringLiteral("pick"), rightClick}}) {
    SCOPED_TRACE((mode + ' ' + input.join(' ')).toStdString());
    const QString file = dir_.filePath("cancelled.png");
    const QStringList args = mode == QLatin1String("pick") ? QStringList{"--capture", mode}
                                                           : QStringList{"--capture", mode, "-o", file};
    const TRun r = kwintest::RunAnsweringPicker(args, input);
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(file));
  }
}

TEST_F(KWinPicker, AWindowIdKWinDoesNotKnowIsOneClearLine) {
  const struct {
    QString id;
    const char* said;
  } cases[] = {
      {QUuid::createUuid().toString(), "O KWin não conhece essa janela"},
      {"12345", "como --capture pick o escreve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    const QString file = dir_.filePath("unknown.png");
    const TRun r = kwintest::RunProgram(LUMEDA_PROGRAM, {"--capture", "handle", c.id, "-o", file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.said)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(file));
  }
}

}  // namespace
