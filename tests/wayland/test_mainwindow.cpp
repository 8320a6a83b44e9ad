// The main window as a native Wayland client: the desktop command captures
// through the portal; without sway's tree the window-only commands explain
// why they cannot and stay where they are.
#include <gtest/gtest.h>

#include <QAction>
#include <QTabWidget>

#include "Backgrounds.h"
#include "BedReady.h"
#include "capture/ScreenCapture.h"
#include "platform/Picture.h"
#include "support/CaptureFixtures.h"
#include "support/MainWindowFixture.h"

TEST_F(MainWindowTest, WindowOnlyCommandsExplainWaylandAndOpenNoTab) {
  // As on a compositor that does not tell the windows (sway's tree does).
  const QByteArray sway = qgetenv("SWAYSOCK");
  qunsetenv("SWAYSOCK");
  for (QAction* command : {main->CaptureActive1, main->CaptureObject1}) {
    const int tabs = main->PageControl1->count();
    const QString shown = MessageShownBy([&] { command->trigger(); });
    const std::string name = command->objectName().toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("sessão Wayland"))) << name << ": " << shown.toStdString();
    EXPECT_EQ(main->PageControl1->count(), tabs) << name;
    EXPECT_TRUE(command->isVisible() && command->isEnabled()) << name;
    EXPECT_TRUE(main->isVisible()) << name;
  }
  qputenv("SWAYSOCK", sway);
}

TEST_F(MainWindowTest, DesktopCommandCapturesThePrimaryOutputWithoutTheMainWindow) {
  main->hide();  // the known pictures alone on the screen
  ASSERT_TRUE(bed::WaitUntilReady());
  main->show();
  main->ScreenCapture1->SetMonitorNum(0);
  const QString shown = MessageShownBy([&] { main->CaptureDesktop1->trigger(); });
  EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
  ASSERT_EQ(main->PageControl1->count(), 1);
  const QImage picture = main->ActivePage()->Tag->Picture().Bitmap().Image();
  EXPECT_EQ(bed::DifferingPixels(picture, bed::Background(1)), 0);
  EXPECT_TRUE(fixtures::WaitFor([&] { return main->isVisible(); }));
}
