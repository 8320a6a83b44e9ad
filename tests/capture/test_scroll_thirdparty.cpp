// The scrolling capture on real programs of other makers, end to end.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "capture/CaptureError.h"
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

// Another maker's program showing a window whose title matches `title` (a
// regular expression); killed at the end.
struct ThirdParty {
  ThirdParty(const QString& title, const QString& program, const QStringList& args, int startMs = 10000) {
    process.start(program, args);
    fixtures::WaitFor(
        [&] {
          Window = testx::ShellOutput("xdotool search --onlyvisible --name '^" + title + "$' | head -1")
                       .trimmed()
                       .toULong();
          return Window != 0 && platform::WaitUntilViewable(Window, 0);
        },
        startMs);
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

// An xterm without inner border, `rows` rows tall at (x, y), running `script`.
std::unique_ptr<ThirdParty> XTermRunning(const QString& title, int rows, int x, int y,
                                         const QString& script) {
  return std::make_unique<ThirdParty>(
      title, QStringLiteral("xterm"),
      QStringList{"-title", title, "-fn", "fixed", "-b", "0", "-geometry",
                  QStringLiteral("60x%1+%2+%3").arg(rows).arg(x).arg(y), "-e", "sh", "-c", script});
}

// An xterm showing `lines` numbered lines and an idle cursor line below
// them; every byte typed into it goes, unechoed, into the file `typed`.
std::unique_ptr<ThirdParty> StartXTerm(const QString& title, int rows, int x, int y, int lines,
                                       const QString& typed) {
  return XTermRunning(
      title, rows, x, y,
      QStringLiteral("i=1; while [ $i -le ") + QString::number(lines) +
          QStringLiteral(" ]; do echo \"linha $i: $(seq -s ' ' $((i % 13)))\"; i=$((i+1)); done; "
                         "printf fim; stty raw -echo; exec cat > '") +
          typed + QStringLiteral("'"));
}

// Until the rectangle has shown the same pixels for quietMs: the program has
// finished starting up and stopped painting, as when a user turns to it.
bool WaitUntilStill(const TRect& r, int quietMs, int timeoutMs) {
  QImage last = fixtures::Reference(r);
  QElapsedTimer still;
  still.start();
  return fixtures::WaitFor(
      [&] {
        QImage now = fixtures::Reference(r);
        if (now != last) {
          last = std::move(now);
          still.restart();
        }
        return still.elapsed() >= quietMs;
      },
      timeoutMs);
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

// In every mode but 2 the terminal is scrolled with the wheel: not one byte
// reaches the program running in it.
TEST(ScrollThirdParty, XTermWithLongScrollBackCapturedWholeWithoutTypingIntoIt) {
  CaptureWaitHook = NoWait;
  QTemporaryDir dir;
  constexpr int kLines = 40;
  // The whole content at once: one row more than the lines, for the cursor line.
  const auto whole = StartXTerm(QStringLiteral("inteiro"), kLines + 1, 700, 20, kLines, dir.filePath("a"));
  ASSERT_NE(whole->Window, 0u);
  platform::ActivateWindow(whole->Window);
  testx::Pump(300);
  const QImage reference = fixtures::Reference(platform::ClientRect(whole->Window));

  const QString typed = dir.filePath("teclas");
  const auto term = StartXTerm(QStringLiteral("rolar"), 10, 100, 100, kLines, typed);
  ASSERT_NE(term->Window, 0u);
  for (const int mode : {0, 1, 3, -1}) {
    SCOPED_TRACE(mode);
    TScreenCapture c;
    c.SetAuto(false);
    const auto result = c.CaptureObjectByHWND_AutoScroll(term->Window, mode, QString());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), reference.width());
    EXPECT_EQ(result->Height(), reference.height());
    EXPECT_TRUE(result->Image() == reference);
    QFile file(typed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());
  }
  CaptureWaitHook = nullptr;
}

// Content that never settles, or keeps changing in place like a clock: the
// capture ends within its bounded waits with a message, and makes no picture.
TEST(ScrollThirdParty, ContentThatKeepsChangingEndsWithAMessage) {
  CaptureWaitHook = NoWait;
  struct Case {
    const char* title;
    const char* script;
  };
  for (const Case& k : {Case{"sem-fim", "exec yes"},
                        Case{"relogio", "while :; do printf '\\r%s' \"$(date +%T.%N)\"; sleep 0.1; done"}}) {
    SCOPED_TRACE(k.title);
    const auto term = XTermRunning(QString::fromLatin1(k.title), 10, 100, 100, QString::fromLatin1(k.script));
    ASSERT_NE(term->Window, 0u);
    TScreenCapture c;
    c.SetAuto(false);
    EXPECT_THROW(c.CaptureObjectByHWND_AutoScroll(term->Window, 0, QString()), ECaptureError);
    EXPECT_EQ(c.CaptureCount, 0);
  }
  CaptureWaitHook = nullptr;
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
  // GTK's scroll indicator follows the view, not the picture: left out.
  EXPECT_LE(result->Width(), before.width());
  EXPECT_GE(result->Width(), top->x() + content.width());
  EXPECT_EQ(result->Height(), before.height() - visible + content.height());
  EXPECT_TRUE(result->Image().copy(top->x(), top->y(), content.width(), content.height()) ==
              content.convertToFormat(result->Image().format()));

  // Scrolled back to where it was.
  testx::Pump(300);
  EXPECT_EQ(Find(fixtures::Reference(platform::ClientRect(yad.Window)), content, 0), top);
}

namespace {
// A long web page of numbered rows, each of its own colour and height, with
// optionally a sticky header and a fixed footer. Smooth scrolling stays on.
struct WebPage {
  static constexpr int kRows = 100;
  static constexpr int kHeader = 50, kFooter = 40;
  static QRgb RowColour(int i) { return qRgb(40 + 2 * i, 250 - 2 * i, 90 + (i * 7) % 100); }
  static int RowHeight(int i) { return 30 + (i * 7) % 29; }
  static constexpr QRgb kHeaderColour = qRgb(200, 20, 20), kFooterColour = qRgb(20, 20, 200);

  WebPage(const QString& path, const QString& title, bool fixedParts) {
    QString html = QStringLiteral(
                       "<!doctype html><html><head><meta charset=utf-8><title>%1</title><style>"
                       "body{margin:0;font:14px sans-serif}div{padding-left:8px;box-sizing:border-box}"
                       "header{position:sticky;top:0;height:%2px;background:%3}"
                       "footer{position:fixed;left:0;right:0;bottom:0;height:%4px;background:%5}"
                       "</style></head><body>")
                       .arg(title)
                       .arg(kHeader)
                       .arg(QColor(kHeaderColour).name())
                       .arg(kFooter)
                       .arg(QColor(kFooterColour).name());
    if (fixedParts) html += QStringLiteral("<header>cabeçalho</header>");
    for (int i = 0; i < kRows; ++i)
      html += QStringLiteral("<div style='height:%1px;background:%2'>linha %3</div>")
                  .arg(RowHeight(i))
                  .arg(QColor(RowColour(i)).name())
                  .arg(i + 1);
    if (fixedParts)
      html += QStringLiteral("<div style='height:%1px'></div><footer>rodapé</footer>").arg(kFooter);
    html += QStringLiteral("</body></html>");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(html.toUtf8());
  }

  // The runs of colour down column x of the picture, as page parts: -1 for
  // the header, -2 for the footer, i for row i, -3 for anything else.
  static std::vector<std::pair<int, int>> Runs(const QImage& image, int x) {
    const auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
             std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb p = image.pixel(x, y);
      int part = -3;
      if (near(p, kHeaderColour)) part = -1;
      if (near(p, kFooterColour)) part = -2;
      for (int i = 0; i < kRows && part == -3; ++i)
        if (near(p, RowColour(i))) part = i;
      if (!runs.empty() && runs.back().first == part)
        ++runs.back().second;
      else
        runs.push_back({part, 1});
    }
    return runs;
  }

  // Every row once, in order, at its height; the header once before them and
  // the footer once, last.
  static void Check(const QImage& image, int x, bool fixedParts) {
    std::vector<std::pair<int, int>> parts;
    for (const auto& run : Runs(image, x))
      if (run.first != -3) parts.push_back(run);
    std::vector<std::pair<int, int>> expected;
    if (fixedParts) expected.push_back({-1, kHeader});
    for (int i = 0; i < kRows; ++i) expected.push_back({i, RowHeight(i)});
    if (fixedParts) expected.push_back({-2, kFooter});
    ASSERT_EQ(parts.size(), expected.size());
    for (size_t i = 0; i < parts.size(); ++i) ASSERT_EQ(parts[i], expected[i]) << "part " << i;
  }
};

// A browser of another maker started on a fresh profile in a temporary folder.
std::unique_ptr<ThirdParty> StartBrowser(const QString& which, const QTemporaryDir& dir, const QString& page,
                                         const QString& title) {
  if (which == QLatin1String("chromium"))
    return std::make_unique<ThirdParty>(
        title + " - Chromium", QStringLiteral("chromium"),
        QStringList{"--user-data-dir=" + dir.filePath("perfil"), "--no-first-run",
                    "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-features=Translate,MediaRouter", "--password-store=basic", "--test-type",
                    "--no-sandbox", "--window-position=100,50", "--window-size=900,700", "file://" + page},
        60000);
  QDir().mkpath(dir.filePath("perfil"));
  QFile prefs(dir.filePath("perfil/user.js"));
  prefs.open(QIODevice::WriteOnly);
  prefs.write(
      "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
      "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
      "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
      "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
      "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
      "user_pref(\"app.update.auto\", false);\n"
      "user_pref(\"browser.tabs.firefox-view\", false);\n"
      "user_pref(\"general.smoothScroll\", true);\n");
  prefs.close();
  auto app = std::make_unique<ThirdParty>(
      title + ".*Firefox.*", QStringLiteral("firefox-esr"),
      QStringList{"--profile", dir.filePath("perfil"), "--no-remote", "--new-instance", "file://" + page},
      60000);
  if (app->Window) {
    const QString id = QString::number(app->Window);
    testx::Shell("xdotool windowmove " + id + " 100 50 windowsize " + id + " 900 700");
    fixtures::WaitFor([&] { return platform::ClientRect(app->Window).Width() == 900; });
  }
  return app;
}
}  // namespace

// Web browsers with smooth scrolling: every row of the page once, in order,
// at its true height; the tab bar, the toolbar and the sticky header once at
// the top, the fixed footer once at the bottom.
TEST(ScrollThirdParty, BrowsersCapturedWhole) {
  CaptureWaitHook = NoWait;
  for (const char* browser : {"chromium", "firefox"}) {
    for (const bool fixedParts : {true, false}) {
      SCOPED_TRACE(std::string(browser) + (fixedParts ? " with fixed parts" : " plain"));
      QTemporaryDir dir;
      const QString title = fixedParts ? QStringLiteral("pagina-fixa") : QStringLiteral("pagina-simples");
      const WebPage page(dir.filePath("pagina.html"), title, fixedParts);
      const auto app = StartBrowser(QString::fromLatin1(browser), dir, dir.filePath("pagina.html"), title);
      ASSERT_NE(app->Window, 0u);
      platform::ActivateWindow(app->Window);
      // Until the page's first row is on the screen.
      const TRect client = platform::ClientRect(app->Window);
      ASSERT_TRUE(fixtures::WaitFor(
          [&] {
            const auto runs = WebPage::Runs(fixtures::Reference(client), client.Width() - 100);
            return std::any_of(runs.begin(), runs.end(), [](auto r) { return r.first == 0; });
          },
          30000));
      ASSERT_TRUE(WaitUntilStill(client, 1000, 30000));
      TScreenCapture c;
      c.SetAuto(false);
      const auto result = c.CaptureObjectByHWND_AutoScroll(app->Window, 0, QString());
      ASSERT_NE(result, nullptr);
      // Chromium's scroll bar is left out; Firefox's is an overlay, which
      // fades: the page under it comes into the picture. Either way the last
      // column shows the page.
      if (std::string_view(browser) == "chromium") {
        EXPECT_LT(result->Width(), client.Width()) << "the page's scroll bar is in the picture";
      }
      WebPage::Check(result->Image(), client.Width() - 100, fixedParts);
      WebPage::Check(result->Image(), result->Width() - 1, fixedParts);
      if (HasFailure())
        result->Image().save(QStringLiteral("/tmp/scroll-%1-%2.png").arg(browser).arg(fixedParts));
    }
  }
  CaptureWaitHook = nullptr;
}

namespace {
// A web page wider and taller than the view: a grid of cells, each of its own
// colour and with no text, so every cell can be found by its pixels alone.
struct GridPage {
  static constexpr int kColumns = 12, kRows = 20, kCellW = 125, kCellH = 80;
  static constexpr int kWidth = kColumns * kCellW, kHeight = kRows * kCellH;
  static QRgb CellColour(int row, int column) { return qRgb(30 + 15 * column, 20 + 7 * row, 128); }

  GridPage(const QString& path, const QString& title) {
    QString html = QStringLiteral(
                       "<!doctype html><html><head><meta charset=utf-8><title>%1</title><style>"
                       "body{margin:0}main{display:grid;grid-template-columns:repeat(%2,%3px);"
                       "grid-auto-rows:%4px;width:%5px}</style></head><body><main>")
                       .arg(title)
                       .arg(kColumns)
                       .arg(kCellW)
                       .arg(kCellH)
                       .arg(kWidth);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c)
        html += QStringLiteral("<div style='background:%1'></div>").arg(QColor(CellColour(r, c)).name());
    html += QStringLiteral("</main></body></html>");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(html.toUtf8());
  }

  // The cell whose colour p has (within 2 per channel), else -1.
  static int CellOf(QRgb p) {
    const int column = (qRed(p) - 30 + 7) / 15, row = (qGreen(p) - 20 + 3) / 7;
    if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return -1;
    const QRgb c = CellColour(row, column);
    const bool near = std::abs(qRed(p) - qRed(c)) <= 2 && std::abs(qGreen(p) - qGreen(c)) <= 2 &&
                      std::abs(qBlue(p) - qBlue(c)) <= 2;
    return near ? row * kColumns + column : -1;
  }

  // Where cell (0, 0) starts: near the left edge (inside the window's
  // border), below the browser's bars when they are shown.
  static std::optional<QPoint> Origin(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < std::min(image.width(), 20); ++x)
        if (CellOf(image.pixel(x, y)) == 0) return QPoint(x, y);
    return std::nullopt;
  }

  // The whole page once: every cell shows its colour over exactly its own
  // area (once, at its true place); nothing follows the page on the right or
  // below (no scroll bar anywhere in the picture), and nothing is above it
  // (the browser's bars would be repeated beside the first screenful).
  static void Check(const QImage& image) {
    const std::optional<QPoint> origin = Origin(image);
    ASSERT_TRUE(origin.has_value()) << "the page's first cell is not at the left edge";
    const int left = origin->x(), top = origin->y();
    ASSERT_EQ(top, 0);
    ASSERT_EQ(image.width(), left + kWidth);
    ASSERT_EQ(image.height(), top + kHeight);
    std::vector<int> count(kColumns * kRows, 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int cell = CellOf(image.pixel(x, y));
        if (x < left || y < top) {
          ASSERT_EQ(cell, -1) << "at " << x << ", " << y;
          continue;
        }
        ASSERT_EQ(cell, (y - top) / kCellH * kColumns + (x - left) / kCellW) << "at " << x << ", " << y;
        ++count[size_t(cell)];
      }
    for (const int n : count) ASSERT_EQ(n, kCellW * kCellH);
  }
};
}  // namespace

// A page that scrolls sideways too: the picture holds the whole page, every
// cell once at its true place, and neither scroll bar (they show where the
// view was, which no part of a picture of the whole page can say) nor the
// browser's bars, which beside the first screenful would have nothing to show.
TEST(ScrollThirdParty, BrowsersPageScrollingBothWaysCapturedWhole) {
  CaptureWaitHook = NoWait;
  for (const char* browser : {"chromium", "firefox"}) {
    SCOPED_TRACE(browser);
    QTemporaryDir dir;
    const QString title = QStringLiteral("pagina-larga");
    const GridPage page(dir.filePath("pagina.html"), title);
    const auto app = StartBrowser(QString::fromLatin1(browser), dir, dir.filePath("pagina.html"), title);
    ASSERT_NE(app->Window, 0u);
    platform::ActivateWindow(app->Window);
    const TRect client = platform::ClientRect(app->Window);
    const bool shown =
        fixtures::WaitFor([&] { return GridPage::Origin(fixtures::Reference(client)).has_value(); }, 30000);
    if (!shown)
      fixtures::Reference(client).save(QStringLiteral("/tmp/scroll-grid-start-%1.png").arg(browser));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(WaitUntilStill(client, 1000, 30000));
    TScreenCapture c;
    c.SetAuto(false);
    std::unique_ptr<TBitmap> result;
    try {
      result = c.CaptureObjectByHWND_AutoScroll(app->Window, 0, QString());
    } catch (const ECaptureError& e) {
      FAIL() << browser << ": " << e.what();
    }
    ASSERT_NE(result, nullptr);
    GridPage::Check(result->Image());
    if (HasFailure()) result->Image().save(QStringLiteral("/tmp/scroll-grid-%1.png").arg(browser));
  }
  CaptureWaitHook = nullptr;
}
