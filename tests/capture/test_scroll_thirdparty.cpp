// The scrolling capture on real programs of other makers, end to end.
#include <gtest/gtest.h>

#include <QProcess>

#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/XServer.h"

namespace {
void NoWait(int) {}

// An xterm without inner border showing `lines` numbered lines and an idle
// cursor line below them, `rows` rows tall, at (x, y).
struct XTerm {
  XTerm(const QString& title, int rows, int x, int y, int lines) {
    const QString script = QStringLiteral("stty -echo; i=1; while [ $i -le ") + QString::number(lines) +
                           QStringLiteral(" ]; do echo \"linha $i: $(seq -s ' ' $((i % 13)))\"; i=$((i+1)); done; "
                                          "printf fim; exec sleep 600");
    process.start(QStringLiteral("xterm"),
                  {"-title", title, "-fn", "fixed", "-b", "0", "-geometry",
                   QStringLiteral("60x%1+%2+%3").arg(rows).arg(x).arg(y), "-e", "sh", "-c", script});
    fixtures::WaitFor([&] {
      Window = testx::ShellOutput("xdotool search --name '^" + title + "$'").trimmed().toULong();
      return Window != 0 && platform::WaitUntilViewable(Window, 0);
    }, 10000);
    testx::Pump(500);
  }
  ~XTerm() {
    process.kill();
    process.waitForFinished(3000);
  }
  QProcess process;
  platform::WindowHandle Window = 0;
};
}  // namespace

TEST(ScrollThirdParty, XTermWithLongScrollBackCapturedWhole) {
  CaptureWaitHook = NoWait;
  constexpr int kLines = 40;
  // The whole content at once: one row more than the lines, for the cursor line.
  XTerm whole(QStringLiteral("inteiro"), kLines + 1, 700, 20, kLines);
  ASSERT_NE(whole.Window, 0u);
  platform::ActivateWindow(whole.Window);
  testx::Pump(300);
  const QImage reference = fixtures::Reference(platform::ClientRect(whole.Window));

  XTerm term(QStringLiteral("rolar"), 10, 100, 100, kLines);
  ASSERT_NE(term.Window, 0u);
  TScreenCapture c;
  c.SetAuto(false);
  const auto result = c.CaptureObjectByHWND_AutoScroll(term.Window, 1, QString());
  CaptureWaitHook = nullptr;
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), reference.width());
  EXPECT_EQ(result->Height(), reference.height());
  EXPECT_TRUE(result->Image() == reference);
}
