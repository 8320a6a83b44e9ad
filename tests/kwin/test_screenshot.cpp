// The program as a whole under KWin (scripts/kwin-bed): the active window,
// the desktop, all monitors and regions through KWin's screenshot interface,
// pixel for pixel against a full-screen window of known pixels; a copy of the
// program that no desktop entry names is refused, with the reason, and so is
// scrolling, which KWin offers nothing for.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include "KWinFixtures.h"

namespace {

using kwintest::RunProgram;
using kwintest::TKnownWindow;
using kwintest::TRun;

class KWinScreenshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QSize size =
        QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    expected_ = new QImage(kwintest::Pattern(size));
    window_ = new TKnownWindow;
    window_->showFullScreen();
  }
  static void TearDownTestSuite() {
    delete window_;
    delete expected_;
  }

  void SetUp() override {
    ASSERT_TRUE(fixtures::WaitFor(
        [] {
          return window_->Painted && window_->windowHandle()->isExposed() &&
                 window_->Expected().size() == expected_->size();
        },
        10000))
        << "our window did not come up full screen";
    ASSERT_TRUE(dir_.isValid());
    // KWin shows a new window from its next frame on: wait until a capture sees it.
    ASSERT_TRUE(fixtures::WaitFor([&] { return Capture({"desktop"}) == *expected_; }, 20000))
        << "KWin never showed our window: " << last_.err.toStdString();
  }

  // The program's picture of a capture, null when it failed.
  QImage Capture(const QStringList& mode) {
    const QString file = dir_.filePath("shot.png");
    QFile::remove(file);
    last_ = RunProgram(LUMEDA_PROGRAM, QStringList{"--capture"} + mode + QStringList{"-o", file});
    if (last_.status != 0) return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
  }

  static TKnownWindow* window_;
  static QImage* expected_;
  QTemporaryDir dir_;
  TRun last_;
};

TKnownWindow* KWinScreenshot::window_ = nullptr;
QImage* KWinScreenshot::expected_ = nullptr;

TEST_F(KWinScreenshot, EveryModeGivesTheWindowsOwnPixels) {
  const struct {
    QStringList mode;
    QRect part;  // of the window's picture
  } cases[] = {
      {{"window"}, expected_->rect()},
      {{"desktop"}, expected_->rect()},
      {{"all"}, expected_->rect()},
      {{"region", "100,50,300,200"}, {100, 50, 300, 200}},
      {{"monitor-region", "7,9,64,48"}, {7, 9, 64, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.join(' ').toStdString());
    const QImage shot = Capture(c.mode);
    ASSERT_EQ(last_.status, 0) << last_.err.toStdString();
    EXPECT_EQ(shot, expected_->copy(c.part));
  }
}

TEST_F(KWinScreenshot, ACopyNoDesktopEntryNamesIsRefusedWithTheReason) {
  // The copy finds the program's library where the build keeps it.
  const QDir bin(dir_.filePath("bin"));
  ASSERT_TRUE(QDir().mkpath(bin.path()));
  const QString copy = bin.filePath("lumeda-captura");
  ASSERT_TRUE(QFile::copy(LUMEDA_PROGRAM, copy));
  const QString library =
      QDir(QFileInfo(LUMEDA_PROGRAM).absolutePath()).relativeFilePath(LUMEDA_FULL_LIBRARY_FILE);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(bin.filePath(library)).absolutePath()));
  ASSERT_TRUE(QFile::link(LUMEDA_FULL_LIBRARY_FILE, bin.filePath(library)));

  const QString file = dir_.filePath("refused.png");
  const TRun r = RunProgram(copy, {"--capture", "window", "-o", file});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"))
      << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

TEST_F(KWinScreenshot, ScrollingIsRefusedSayingWhichDesktopAndWhy) {
  // KWin lets no program send another one wheel events.
  const QString file = dir_.filePath("none.png");
  const TRun r = RunProgram(LUMEDA_PROGRAM, {"--capture", "scroll", "-o", file});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("(KDE)")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("todas menos o deslocamento")) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
