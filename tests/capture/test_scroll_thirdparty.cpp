// The scrolling capture on real programs of other makers, end to end.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "capture/CaptureMonitor.h"
#include "capture/ScreenCapture.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ScrollFixtures.h"
#include "support/XServer.h"

namespace {
void NoWait(int) {}

// Another maker's program showing a window titled `title`; killed at the end.
struct ThirdParty {
  ThirdParty(const QString& title, const QString& program, const QStringList& args) {
    process.start(program, args);
    fixtures::WaitFor(
        [&] {
          Window = testx::ShellOutput("xdotool search --name '^" + title + "$'").trimmed().toULong();
          return Window != 0 && platform::WaitUntilViewable(Window, 0);
        },
        10000);
    // Until the first paint has landed.
    testx::Pump(500);
  }
  ~ThirdParty() {
    process.kill();
    process.waitForFinished(3000);
  }
  QProcess process;
  platform::WindowHandle Window = 0;
};

// An xterm without inner border showing `lines` numbered lines and an idle
// cursor line below them, `rows` rows tall, at (x, y).
std::unique_ptr<ThirdParty> StartXTerm(const QString& title, int rows, int x, int y, int lines) {
  const QString script = QStringLiteral("stty -echo; i=1; while [ $i -le ") + QString::number(lines) +
                         QStringLiteral(
                             " ]; do echo \"linha $i: $(seq -s ' ' $((i % 13)))\"; i=$((i+1)); done; "
                             "printf fim; exec sleep 600");
  return std::make_unique<ThirdParty>(
      title, QStringLiteral("xterm"),
      QStringList{"-title", title, "-fn", "fixed", "-b", "0", "-geometry",
                  QStringLiteral("60x%1+%2+%3").arg(rows).arg(x).arg(y), "-e", "sh", "-c", script});
}

// Where the picture `content` starts in `image`: the first place where a whole
// row of it appears. Used to find a picture inside another program's window.
std::optional<QPoint> Find(const QImage& image, const QImage& content, int contentRow) {
  const QImage row = content.copy(0, contentRow, content.width(), 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x + content.width() <= image.width(); ++x)
      if (image.copy(x, y, content.width(), 1) == row) return QPoint(x, y);
  return std::nullopt;
}
}  // namespace

TEST(ScrollThirdParty, XTermWithLongScrollBackCapturedWhole) {
  CaptureWaitHook = NoWait;
  constexpr int kLines = 40;
  // The whole content at once: one row more than the lines, for the cursor line.
  const auto whole = StartXTerm(QStringLiteral("inteiro"), kLines + 1, 700, 20, kLines);
  ASSERT_NE(whole->Window, 0u);
  platform::ActivateWindow(whole->Window);
  testx::Pump(300);
  const QImage reference = fixtures::Reference(platform::ClientRect(whole->Window));

  const auto term = StartXTerm(QStringLiteral("rolar"), 10, 100, 100, kLines);
  ASSERT_NE(term->Window, 0u);
  TScreenCapture c;
  c.SetAuto(false);
  const auto result = c.CaptureObjectByHWND_AutoScroll(term->Window, 1, QString());
  CaptureWaitHook = nullptr;
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), reference.width());
  EXPECT_EQ(result->Height(), reference.height());
  EXPECT_TRUE(result->Image() == reference);
}

// A GTK 3 program that repaints its whole view on every scroll step (yad's
// picture dialog): the shift is found by comparing screenfuls, and the
// stitched picture holds every row of the shown picture exactly once, between
// the window's fixed parts (margins, the button row).
TEST(ScrollThirdParty, GtkPictureViewCapturedWhole) {
  CaptureWaitHook = NoWait;
  QTemporaryDir dir;
  const QImage content = fixtures::ContentImage(300, 1500);
  const QString file = dir.filePath("conteudo.png");
  ASSERT_TRUE(content.save(file));
  ThirdParty yad(QStringLiteral("imagem-longa"), QStringLiteral("yad"),
                 {"--picture", "--filename=" + file, "--size=orig", "--title=imagem-longa",
                  "--geometry=500x400+100+100"});
  ASSERT_NE(yad.Window, 0u);
  platform::ActivateWindow(yad.Window);
  testx::Pump(300);

  // The first screenful: where the picture sits and how much of it shows.
  const QImage before = fixtures::Reference(platform::ClientRect(yad.Window));
  const std::optional<QPoint> top = Find(before, content, 0);
  ASSERT_TRUE(top.has_value()) << "the picture is not on screen";
  int visible = 0;
  while (top->y() + visible < before.height() &&
         before.copy(top->x(), top->y() + visible, content.width(), 1) ==
             content.copy(0, visible, content.width(), 1))
    ++visible;
  ASSERT_GT(visible, 100);
  ASSERT_LT(visible, content.height());

  TScreenCapture c;
  c.SetAuto(false);
  const auto result = c.CaptureObjectByHWND_AutoScroll(yad.Window, 1, QString());
  CaptureWaitHook = nullptr;
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->Width(), before.width());
  EXPECT_EQ(result->Height(), before.height() - visible + content.height());
  EXPECT_TRUE(result->Image().copy(top->x(), top->y(), content.width(), content.height()) ==
              content.convertToFormat(result->Image().format()));

  // Scrolled back to where it was.
  testx::Pump(300);
  EXPECT_EQ(Find(fixtures::Reference(platform::ClientRect(yad.Window)), content, 0), top);
}
