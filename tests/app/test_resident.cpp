// The resident instance: the command line's captures served by it give what
// the same command gives alone (picture, output, status); one that does not
// answer, or goes away, leaves the command to capture by itself; a second
// request while a served overlay is up is refused, and a command that goes
// takes its overlay along. (Another user's listener at the channel's place:
// test_instance_channel.cpp, whose captures now ask first.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>

#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ProgramRun.h"
#include "support/XInput.h"
#include "support/XServer.h"

#include <X11/Xlib.h>

using fixtures::PatternWindow;
using fixtures::ReadAll;
using fixtures::Rect;
using fixtures::Reference;
using fixtures::Rgb32;

namespace {

struct TRun : fixtures::TProgramRun {
  qint64 overlayPid = 0;  // the process whose overlay the input went to
};

// The process owning the visible window named title, once there is one; 0 when none comes.
qint64 OverlayPid(const QString& title) {
  const QString window =
      testx::ShellOutput(
          QStringLiteral("timeout 20 xdotool search --sync --onlyvisible --name '^%1$' | head -n1")
              .arg(title))
          .trimmed();
  if (window.isEmpty()) return 0;
  return testx::ShellOutput(QStringLiteral("xdotool getwindowpid %1").arg(window)).trimmed().toLongLong();
}

void Drag(const TRect& r) {
  xin::MoveTo(r.Left, r.Top);
  xin::Button(1, true);
  xin::MoveTo(r.Left + 20, r.Top + 10);
  xin::MoveTo(r.Right, r.Bottom);
  xin::Button(1, false);
}

void CloseOverlay() { testx::Shell("wmctrl -c 'Capture Selection'"); }

// The tests' own place for the channel (a private runtime folder), so no
// other program of the test run is asked.
class Resident : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  }
  void TearDown() override { Stop(); }

  QString Socket() const {
    return QStringLiteral("%1/lumeda-captura-%2/display-%3")
        .arg(runtime.path())
        .arg(::getuid())
        .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")).replace('/', '_'));
  }
  // Starts the resident instance and waits until it listens.
  void Start() {
    resident.setProcessEnvironment(env);
    resident.start(LUMEDA_PROGRAM, {"--resident"});
    ASSERT_TRUE(resident.waitForStarted(10000));
    ASSERT_TRUE(fixtures::WaitFor([&] { return QFileInfo::exists(Socket()); }, 20000))
        << resident.readAllStandardError().toStdString();
  }
  void Stop() {
    if (resident.state() == QProcess::NotRunning) return;
    ::kill(pid_t(resident.processId()), SIGCONT);
    resident.kill();
    resident.waitForFinished(10000);
  }
  QProcess* Request(const QStringList& args) {
    auto* p = new QProcess(&owner);
    p->setProcessEnvironment(env);
    p->start(LUMEDA_PROGRAM, args);
    return p;
  }
  static TRun Finish(QProcess* p) {
    TRun r;
    static_cast<fixtures::TProgramRun&>(r) = fixtures::FinishProgram(*p);
    return r;
  }
  // Runs the command; with input, gives it to the overlay once shown.
  TRun Run(const QStringList& args, const std::function<void()>& input = {}) {
    QProcess* p = Request(args);
    qint64 pid = 0;
    if (input) {
      pid = OverlayPid("Capture Selection");
      testx::Pump(300);  // the overlay has painted its picture and takes input
      input();
    }
    TRun r = Finish(p);
    r.overlayPid = pid;
    return r;
  }

  QTemporaryDir runtime, dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  PatternWindow pattern{9};
  QProcess resident;
  QObject owner;
};

}  // namespace

TEST_F(Resident, ServedCapturesGiveWhatTheCommandGivesAlone) {
  const TRect region = TRect::FromSize(320, 220, 90, 60), dragged{350, 250, 470, 330};
  // Another program's window reaching past the screen's left edge (the window manager leaves it there).
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  XSetWindowAttributes placed{};
  placed.override_redirect = True;
  placed.background_pixel = 0x2f8f4f;
  const Window pastEdge =
      XCreateWindow(dpy, DefaultRootWindow(dpy), -50, 600, 200, 100, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel, &placed);
  const auto closeWindow = qScopeGuard([&] {
    XDestroyWindow(dpy, pastEdge);
    XCloseDisplay(dpy);
  });
  XMapRaised(dpy, pastEdge);
  XSync(dpy, False);
  ASSERT_EQ(platform::WindowRect(pastEdge).Left, -50);
  struct Case {
    const char* name;
    QStringList args;  // after --capture; "@" stands for the output file
    std::function<void()> input;
    int status;
  };
  const Case cases[] = {
      {"monitor to standard output", {"desktop", "--monitor", "0", "-o", "-"}, {}, 0},
      {"region to PNG", {"region", Rect(region), "-o", "@.png"}, {}, 0},
      {"region to JPEG", {"region", Rect(region), "-o", "@.jpg"}, {}, 0},
      {"a region on no monitor", {"region", "99999,5,10,10", "-o", "@.png"}, {}, 2},
      {"a window past the screen's edge", {"handle", QString::number(pastEdge), "-o", "@.png"}, {}, 0},
      {"a dragged area", {"area", "-o", "@.png"}, [&] { Drag(dragged); }, 0},
      {"a cancelled area", {"area", "-o", "@.png"}, CloseOverlay, 1},
      {"a click without a drag",
       {"area", "-o", "@.png"},
       [&] {
         xin::MoveTo(400, 300);
         xin::Button(1, true);
         xin::Button(1, false);
       },
       1},
  };
  Start();
  // The same command alone: with a channel place of its own where nobody listens.
  QTemporaryDir nobody;
  ::chmod(QFile::encodeName(nobody.path()).constData(), 0700);
  QProcessEnvironment served = env, alone = env;
  alone.insert("XDG_RUNTIME_DIR", nobody.path());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    TRun runs[2];
    QString files[2];
    for (int i = 0; i < 2; ++i) {
      env = i ? served : alone;
      QStringList args = QStringList{"--capture"} + c.args;
      for (QString& a : args)
        if (a.startsWith('@')) a = files[i] = dir.filePath(QString("%1-%2%3").arg(n).arg(i).arg(a.mid(1)));
      runs[i] = Run(args, c.input);
      EXPECT_EQ(runs[i].status, c.status) << i << ": " << runs[i].err.toStdString();
    }
    if (c.input) {
      EXPECT_NE(runs[0].overlayPid, resident.processId());
      EXPECT_EQ(runs[1].overlayPid, resident.processId());
    }
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(QFileInfo::exists(files[1]), QFileInfo::exists(files[0]));
    if (files[1].endsWith(".png")) {
      EXPECT_EQ(Rgb32(QImage(files[1])), Rgb32(QImage(files[0])));
    } else if (!files[1].isEmpty()) {
      EXPECT_EQ(ReadAll(files[1]), ReadAll(files[0]));
    }
    if (c.input && c.status == 0) {
      EXPECT_EQ(Rgb32(QImage(files[1])), Reference(dragged));
    }
    if (c.args.contains("handle")) {  // only its part on the screen, and a line that says so
      EXPECT_EQ(Rgb32(QImage(files[1])), Reference(TRect::FromSize(0, 600, 150, 100)));
      EXPECT_TRUE(runs[1].err.contains("sai do ecrã")) << runs[1].err.toStdString();
    }
  }
  env = served;
}

// The clipboard and the pointer need the rest of the program in the command;
// the resident instance spares it the overlay's libraries only.
TEST_F(Resident, ServedPicturesReachTheClipboard) {
  Start();
  const TRect region = TRect::FromSize(330, 230, 64, 48);
  const TRun r = Run({"--capture", "region", Rect(region), "--clipboard"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(xclip.waitForFinished(10000));
  EXPECT_EQ(Rgb32(QImage::fromData(xclip.readAllStandardOutput(), "png")), Reference(region));
  testx::Shell("echo outro | xclip -selection clipboard -i");
}

// --open goes to the resident instance's own main window, which shows with the picture.
TEST_F(Resident, ServedOpenShowsTheResidentsMainWindow) {
  Start();
  const QString visible =
      QStringLiteral("xdotool search --onlyvisible --pid %1 >/dev/null").arg(resident.processId());
  ASSERT_NE(testx::Shell(visible), 0) << "no window before";
  const TRun r = Run({"--capture", "region", "330,230,64,48", "--open"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(fixtures::WaitFor([&] { return testx::Shell(visible) == 0; }, 20000));
}

TEST_F(Resident, OnlyOnePerDisplay) {
  Start();
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(LUMEDA_PROGRAM, {"--resident"});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 2);
  EXPECT_TRUE(second.readAllStandardError().contains("já corre uma instância residente"));
  EXPECT_EQ(resident.state(), QProcess::Running);
}

// Stopped, it holds the door without answering: the command captures by
// itself, and once going again it makes nothing of the request it was too
// late for (the next one is served at once).
TEST_F(Resident, OneThatDoesNotAnswerIsLeftAside) {
  Start();
  ASSERT_EQ(::kill(pid_t(resident.processId()), SIGSTOP), 0);
  const TRect dragged{360, 260, 480, 340};
  const QString png = dir.filePath("a.png");
  TRun r = Run({"--capture", "area", "-o", png}, [&] { Drag(dragged); });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_NE(r.overlayPid, resident.processId());
  EXPECT_EQ(Rgb32(QImage(png)), Reference(dragged));
  const QString region = dir.filePath("r.png");
  r = Run({"--capture", "region", "10,10,40,30", "-o", region});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(Rgb32(QImage(region)), Reference(TRect::FromSize(10, 10, 40, 30)));

  ASSERT_EQ(::kill(pid_t(resident.processId()), SIGCONT), 0);
  QFile::remove(png);
  r = Run({"--capture", "area", "-o", png}, [&] { Drag(dragged); });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.overlayPid, resident.processId());
  EXPECT_EQ(Rgb32(QImage(png)), Reference(dragged));
}

// Gone before the request, or while its overlay is up: the command captures by itself.
TEST_F(Resident, OneThatVanishesIsLeftAside) {
  Start();
  const QString png = dir.filePath("a.png");
  QProcess* p = Request({"--capture", "area", "-o", png});
  EXPECT_EQ(OverlayPid("Capture Selection"), resident.processId());
  resident.kill();
  resident.waitForFinished(10000);
  // Its own overlay now: the one the resident showed has gone with it.
  ASSERT_TRUE(fixtures::WaitFor([&] { return OverlayPid("Capture Selection") == p->processId(); }, 20000));
  testx::Pump(300);
  CloseOverlay();
  TRun r = Finish(p);
  EXPECT_EQ(r.status, 1) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(png));

  ASSERT_TRUE(QFileInfo::exists(Socket())) << "the dead resident's socket stays behind";
  r = Run({"--capture", "region", "10,10,40,30", "-o", png});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(Rgb32(QImage(png)), Reference(TRect::FromSize(10, 10, 40, 30)));
}

// A second request while the first one's overlay is up is refused at once,
// in one line; the first still gets its picture.
TEST_F(Resident, ASecondRequestWhileAnOverlayIsUpIsRefused) {
  Start();
  const TRect dragged{340, 240, 460, 320}, region = TRect::FromSize(20, 30, 50, 40);
  const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
  QProcess* a = Request({"--capture", "area", "-o", first});
  ASSERT_EQ(OverlayPid("Capture Selection"), resident.processId());
  const TRun rb = Finish(Request({"--capture", "region", Rect(region), "-o", second}));
  EXPECT_EQ(rb.status, 2);
  EXPECT_EQ(rb.err, "lumeda-captura: outra captura está em curso\n");
  EXPECT_FALSE(QFile::exists(second));
  ASSERT_EQ(a->state(), QProcess::Running) << "the first one's overlay is still up";
  testx::Pump(300);
  Drag(dragged);
  const TRun ra = Finish(a);
  ASSERT_EQ(ra.status, 0) << ra.err.toStdString();
  EXPECT_EQ(Rgb32(QImage(first)), Reference(dragged));
}

// A command that goes while its overlay is up takes the overlay along: the
// resident instance lives on and serves the next command.
TEST_F(Resident, ACommandThatGoesTakesItsOverlayAlong) {
  Start();
  const QString gone = dir.filePath("gone.png"), next = dir.filePath("next.png");
  QProcess* a = Request({"--capture", "area", "-o", gone});
  ASSERT_EQ(OverlayPid("Capture Selection"), resident.processId());
  a->kill();
  Finish(a);
  const QString overlayShown = "xdotool search --onlyvisible --name '^Capture Selection$' >/dev/null";
  ASSERT_TRUE(fixtures::WaitFor([&] { return testx::Shell(overlayShown) != 0; }, 10000)) << "it stays";
  const TRect dragged{350, 250, 470, 330};
  const TRun r = Run({"--capture", "area", "-o", next}, [&] { Drag(dragged); });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.overlayPid, resident.processId());
  EXPECT_EQ(Rgb32(QImage(next)), Reference(dragged));
  EXPECT_FALSE(QFile::exists(gone));
  EXPECT_EQ(resident.state(), QProcess::Running);
}
