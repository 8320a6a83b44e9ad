// Windows on sway through the whole program: a floating window of known
// pixels, found in sway's tree, captured as the active window, clicked on the
// object overlay and in the picker, and by the container id the picker prints.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <optional>

#include "Backgrounds.h"
#include "BedReady.h"
#include "SwayMsg.h"
#include "SwayTree.h"
#include "platform/Screen.h"
#include "support/CaptureFixtures.h"
#include "support/ProgramRun.h"

namespace {

const QString kTitle = QStringLiteral("lumeda known pixels");
// Where sway puts the window's container (its frame's top-left), layout coordinates.
constexpr QPoint kAt(120, 90);
constexpr QSize kSize(300, 200);

// A colour for every pixel of the window's own surface, unlike the outputs' pictures.
QRgb Known(int x, int y) { return qRgb((x * 7) & 255, (y * 11) & 255, 200 - (x + y) % 100); }

QImage KnownPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, Known(x, y));
  return image;
}

class TKnownWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawImage(0, 0, KnownPicture(size() * devicePixelRatio()));
  }
};

using bed::RectOf;
using bed::TNode;

std::optional<TNode> KnownNode() { return bed::Node(kTitle); }

// Whether the screen shows at `surface` (layout coordinates) the window's known pixels.
bool ShowsKnownPixels(const QRect& surface) {
  TBitmap shot;
  return platform::CopyScreen(TRect::FromSize(surface.x(), surface.y(), surface.width(), surface.height()),
                              &shot) &&
         bed::DifferingPixels(shot.Image(), KnownPicture(surface.size())) == 0;
}

struct TOutput {
  int status = -1;
  QByteArray out, err;
};

// Runs the program; `during` drives it (the pointer) while it runs.
TOutput RunProgram(const QStringList& args, const std::function<bool()>& during = {}) {
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  TOutput r;
  if (!p.waitForStarted(10000)) return r;
  if (during && !during()) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  const fixtures::TProgramRun run = fixtures::FinishProgram(p);
  r.status = run.status;
  r.err = run.err;
  r.out = run.out;
  return r;
}

// Moves and clicks through the bed's virtual pointer, a line per step, paced:
// a press that follows a move into a new window at once is lost.
bool Pointer(const QStringList& steps) {
  for (const QString& step : steps) {
    QFile fifo(qEnvironmentVariable("LUMEDA_WAYLAND_POINTER"));
    if (!fifo.open(QIODevice::WriteOnly) || fifo.write((step + QLatin1Char('\n')).toUtf8()) <= 0)
      return false;
    fifo.close();
    testx::Pump(300);
  }
  return true;
}

// A full-screen window of the program's own on the primary output, drawn at its size.
bool OverlayShown() {
  QByteArray tree;
  if (!bed::Sway({"-t", "get_tree"}, &tree)) return false;
  std::function<bool(const QJsonObject&)> find = [&](const QJsonObject& node) {
    if (node.value("app_id").toString().contains(QLatin1String("lumeda")) &&
        node.value("fullscreen_mode").toInt() == 1 && node.value("visible").toBool() &&
        RectOf(node.value("geometry")).size() == bed::kOutput1.size())
      return true;
    for (const char* children : {"nodes", "floating_nodes"})
      for (const QJsonValue& child : node.value(children).toArray())
        if (find(child.toObject())) return true;
    return false;
  };
  return find(QJsonDocument::fromJson(tree).object());
}

bool ClickAt(QPoint p) {
  return fixtures::WaitFor(OverlayShown, 15000) &&
         Pointer({QStringLiteral("move %1 %2").arg(p.x()).arg(p.y()), "press", "release"});
}

class SwayWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(bed::WaitUntilReady());
    // New windows open on the output with the focus, which follows the pointer:
    // the primary's, away from where the window goes.
    ASSERT_TRUE(Pointer({"move 790 590"}));
    // Floating from its first frame, sway takes the size the window asks
    // for; made floating later, it would keep the tiled size it had then.
    ASSERT_TRUE(
        bed::Sway({"for_window", QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "floating", "enable"}));
    window = new TKnownWindow;
    window->setTitle(kTitle);
    window->resize(kSize);
    window->show();
    ASSERT_TRUE(fixtures::WaitFor([] { return KnownNode().has_value(); }, 10000));
    // Sway frames it; placed where the tests expect it.
    ASSERT_TRUE(bed::Sway({QStringLiteral("[title=\"^%1$\"]").arg(kTitle), "move", "absolute", "position",
                           QString::number(kAt.x()), QString::number(kAt.y()), ",", "focus"}));
    ASSERT_TRUE(fixtures::WaitFor(
        [] {
          const std::optional<TNode> n = KnownNode();
          return n && n->Focused && n->Frame.topLeft() == kAt && n->Surface.size() == kSize &&
                 n->Drawn == kSize && ShowsKnownPixels(n->Surface);
        },
        15000));
    node = *KnownNode();
  }
  static void TearDownTestSuite() {
    delete window;
    window = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // The picture of the whole container: the known pixels where the surface is
  // and sway's frame (title bar and borders) around them.
  static void ExpectWholeWindow(const QImage& got, const std::string& what) {
    ASSERT_EQ(got.size(), node.Frame.size()) << what;
    const QRect surface = node.Surface.translated(-node.Frame.topLeft());
    EXPECT_EQ(bed::DifferingPixels(got.copy(surface), KnownPicture(kSize)), 0) << what;
    // Sway's frame is drawn there: the default focused border's colour.
    EXPECT_EQ(got.pixel(0, got.height() - 1) & 0xffffff, 0x285577u) << what;
  }

  static inline TKnownWindow* window = nullptr;
  static inline TNode node;
  QTemporaryDir dir;
};

}  // namespace

TEST_F(SwayWindows, TheFrameIsTheTitleBarAndEqualBordersAroundTheSurface) {
  const int border = node.Surface.left() - node.Frame.left();
  EXPECT_GT(border, 0);
  EXPECT_EQ(node.Frame.right() - node.Surface.right(), border);
  EXPECT_EQ(node.Frame.bottom() - node.Surface.bottom(), border);
  EXPECT_GT(node.Surface.top() - node.Frame.top(), border) << "the title bar";
}

TEST_F(SwayWindows, EveryWindowModeCapturesTheWindowExactly) {
  const QRect surface = node.Surface;
  const QString id = QString::number(node.Id);
  struct {
    QStringList args;
    QPoint click;  // where the overlay is clicked; none when (0, 0)
    bool client;
  } const cases[] = {
      {{"window"}, {}, false},
      {{"object"}, surface.center(), false},
      // On the title bar: still the window.
      {{"object"}, QPoint(surface.center().x(), (kAt.y() + surface.top()) / 2), false},
      {{"handle", id}, {}, false},
      {{"handle", id, "--client"}, {}, true},
  };
  for (const auto& c : cases) {
    const std::string what = c.args.join(' ').toStdString();
    const QString png = dir.filePath("window.png");
    const TOutput r = RunProgram(
        QStringList{"--capture"} + c.args + QStringList{"-o", png},
        c.click.isNull() ? std::function<bool()>() : [&] { return ClickAt(c.click); });
    ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
    const QImage got(png);
    if (c.client)
      EXPECT_EQ(bed::DifferingPixels(got, KnownPicture(kSize)), 0) << what;
    else
      ExpectWholeWindow(got, what);
    QFile::remove(png);
  }
}

TEST_F(SwayWindows, TheBareDesktopOnTheObjectOverlayIsTheMonitor) {
  const QString png = dir.filePath("object.png");
  const TOutput r = RunProgram({"--capture", "object", "--monitor", "0", "-o", png}, [] {
    return ClickAt({700, 550});
  });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QImage got = QImage(png).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(got.size(), bed::kOutput1.size());
  // The output's own picture with the known window on it (its frame as sway drew it).
  QImage expected = bed::Background(1);
  QPainter paint(&expected);
  paint.drawImage(node.Frame.topLeft(), got.copy(node.Frame));
  paint.drawImage(node.Surface.topLeft(), KnownPicture(kSize));
  paint.end();
  EXPECT_EQ(bed::DifferingPixels(got, expected), 0);
}

TEST_F(SwayWindows, PickPrintsTheContainerIdThatHandleTakes) {
  const TOutput picked = RunProgram({"--capture", "pick"}, [&] { return ClickAt(node.Frame.center()); });
  ASSERT_EQ(picked.status, 0) << picked.err.toStdString();
  EXPECT_EQ(picked.out.trimmed(), QByteArray::number(node.Id));

  const TOutput none = RunProgram({"--capture", "pick"}, [] { return ClickAt({700, 550}); });
  EXPECT_EQ(none.status, 1) << "nothing picked over the bare desktop";
  EXPECT_TRUE(none.out.isEmpty());

  const TOutput gone =
      RunProgram({"--capture", "handle", QString::number(node.Id + 100000), "-o", dir.filePath("x.png")});
  EXPECT_EQ(gone.status, 2) << "no such window";
  EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}
