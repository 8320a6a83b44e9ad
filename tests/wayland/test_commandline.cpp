// The program as a whole in the Wayland bed: pictures through the portal, an
// area dragged with the compositor's own pointer, the window-only modes, the
// X11 path under XWayland and a session without a portal.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "Backgrounds.h"
#include "BedReady.h"
#include "SwayMsg.h"
#include "support/CaptureFixtures.h"
#include "support/ProgramRun.h"

namespace {

using TRun = fixtures::TProgramRun;

QProcessEnvironment Environment() { return QProcessEnvironment::systemEnvironment(); }

TRun RunProgram(const QStringList& args, const QProcessEnvironment& env = Environment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  return fixtures::FinishProgram(p);
}

// Input is paced: a press that follows a move into a new window at once is
// lost (sway sends the window a leave and an enter around it).
constexpr int kPointerStepMs = 300;

// Moves and clicks through the bed's virtual pointer, a line per step; the
// compositor delivers them as the user's own.
bool Pointer(const QString& steps) {
  QFile fifo(qEnvironmentVariable("LUMEDA_WAYLAND_POINTER"));
  if (!fifo.open(QIODevice::WriteOnly)) return false;
  const bool written = fifo.write((steps + QLatin1Char('\n')).toUtf8()) > 0;
  fifo.close();
  testx::Pump(kPointerStepMs);
  return written;
}

// A visible full-screen window of ours in sway's tree on the output named,
// drawn at the output's full size (so it is ready for the pointer).
bool FullScreenOn(const QJsonObject& node, const QString& output, QSize size, const QString& current) {
  const QString here =
      node.value("type").toString() == QLatin1String("output") ? node.value("name").toString() : current;
  const QJsonObject drawn = node.value("geometry").toObject();
  if (node.value("app_id").toString().contains(QLatin1String("lumeda")) &&
      node.value("fullscreen_mode").toInt() == 1 && node.value("visible").toBool() && here == output &&
      QSize(drawn.value("width").toInt(), drawn.value("height").toInt()) == size)
    return true;
  for (const char* children : {"nodes", "floating_nodes"})
    for (const QJsonValue& child : node.value(children).toArray())
      if (FullScreenOn(child.toObject(), output, size, here)) return true;
  return false;
}

bool OverlayShownOn(const QString& output, QSize size) {
  QByteArray tree;
  return bed::Sway({"-t", "get_tree"}, &tree) &&
         FullScreenOn(QJsonDocument::fromJson(tree).object(), output, size, {});
}

class WaylandCommandLine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(bed::WaitUntilReady()); }
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
  void ExpectOneLineError(const TRun& r, const char* mentions, const std::string& what) {
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_TRUE(r.err.startsWith("lumeda-captura: ")) << what << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(mentions)) << what << ": " << r.err.toStdString();
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(WaylandCommandLine, DesktopAndAllMonitorsEqualTheOutputsPictures) {
  struct {
    QStringList args;
    QImage expected;
  } const cases[] = {
      {{"desktop", "--monitor", "0"}, bed::Background(1)},
      {{"desktop", "--monitor", "1"}, bed::Background(2)},
      {{"all"}, bed::Layout()},
  };
  for (const auto& c : cases) {
    const QString png = dir.filePath("shot.png");
    QElapsedTimer t;
    t.start();
    const TRun r = RunProgram(QStringList{"--capture"} + c.args + QStringList{"-o", png});
    std::printf("lumeda-captura --capture %s: %lld ms\n", qPrintable(c.args.join(' ')),
                static_cast<long long>(t.elapsed()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(bed::DifferingPixels(QImage(png), c.expected), 0) << c.args.join(' ').toStdString();
    QFile::remove(png);
  }
}

TEST_F(WaylandCommandLine, AreaDraggedOnTheOverlayCutsExactlyThosePixels) {
  struct {
    const char* output;
    int monitor;
    QPoint from, to;  // layout coordinates
    QRect cut;        // in the output's picture
  } const cases[] = {
      {"HEADLESS-1", 0, {100, 120}, {300, 250}, QRect(100, 120, 200, 130)},
      {"HEADLESS-2", 1, {1200, 400}, {1000, 300}, QRect(200, 300, 200, 100)},
  };
  for (const auto& c : cases) {
    const QString png = dir.filePath("area.png");
    QProcess p;
    p.start(LUMEDA_PROGRAM, {"--capture", "area", "--monitor", QString::number(c.monitor), "-o", png});
    ASSERT_TRUE(fixtures::WaitFor(
        [&] { return OverlayShownOn(c.output, bed::Background(c.monitor + 1).size()); }, 15000))
        << c.output;
    const QPoint middle((c.from.x() + c.to.x()) / 2, c.from.y());
    for (const QString& step :
         {QStringLiteral("move %1 %2").arg(c.from.x()).arg(c.from.y()), QStringLiteral("press"),
          QStringLiteral("move %1 %2").arg(middle.x()).arg(middle.y()),
          QStringLiteral("move %1 %2").arg(c.to.x()).arg(c.to.y()), QStringLiteral("release")})
      ASSERT_TRUE(Pointer(step)) << step.toStdString();
    const TRun r = fixtures::FinishProgram(p);
    ASSERT_EQ(r.status, 0) << c.output << ": " << r.err.toStdString();
    const QImage got(png);
    EXPECT_EQ(got.size(), c.cut.size()) << c.output;
    EXPECT_EQ(bed::DifferingPixels(got, bed::Background(c.monitor + 1).copy(c.cut)), 0) << c.output;
    QFile::remove(png);
  }
}

TEST_F(WaylandCommandLine, WindowOnlyModesExplainWaylandInOneLine) {
  // Without sway's tree (any other compositor) no window mode works; with it
  // all but the scrolling one (sway lets no program scroll another).
  QProcessEnvironment noTree = Environment();
  noTree.remove("SWAYSOCK");
  const QStringList modes[] = {{"window"}, {"object"}, {"handle", "0x400001"}, {"scroll"}, {"pick"}};
  for (const QStringList& mode : modes) {
    QStringList args = QStringList{"--capture"} + mode;
    if (mode[0] != QLatin1String("pick")) args << "-o" << dir.filePath("x.png");
    ExpectOneLineError(RunProgram(args, noTree), "sessão Wayland", mode.join(' ').toStdString());
    if (mode[0] == QLatin1String("scroll"))
      ExpectOneLineError(RunProgram(args), "sessão Wayland", "scroll on sway");
  }
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(WaylandCommandLine, AnXClientUnderXWaylandRefusesTheBlackScreen) {
  QProcessEnvironment x = Environment();
  x.insert("QT_QPA_PLATFORM", "xcb");
  ASSERT_FALSE(x.value("DISPLAY").isEmpty());
  for (const char* mode : {"desktop", "all", "area"})
    ExpectOneLineError(RunProgram({"--capture", mode, "-o", dir.filePath("x.png")}, x), "XWayland", mode);
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(WaylandCommandLine, NoPortalGivesAClearError) {
  // A bus of our own on which nothing offers the portal.
  QFile config(dir.filePath("bus.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(
      QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
          .arg(dir.filePath("bus"))
          .toUtf8());
  config.close();
  QProcess bus;
  bus.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--nopidfile"});
  ASSERT_TRUE(fixtures::WaitFor([&] { return QFile::exists(dir.filePath("bus")); }));

  struct {
    const char* name;
    QString address;
    const char* mentions;
  } const cases[] = {
      {"no session bus", "unix:path=" + dir.filePath("nothing-here"), "D-Bus"},
      {"a bus without the portal", "unix:path=" + dir.filePath("bus"), "org.freedesktop.portal.Desktop"},
  };
  for (const auto& c : cases) {
    QProcessEnvironment env = Environment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", c.address);
    // Sway copies its screen itself; the portal is what is missing here.
    env.insert("LUMEDA_WAYLAND_COPIES", "portal");
    ExpectOneLineError(RunProgram({"--capture", "desktop", "-o", dir.filePath("x.png")}, env), c.mentions,
                       c.name);
  }
  bus.terminate();
  bus.waitForFinished(5000);
  EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));
}
