// The command line: its arguments, and the built program run from outside
// the way a shortcut key or a script runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include <sys/syscall.h>

#include "app/CommandLine.h"
#include "app/FrmMain.h"
#include "app/InstanceChannel.h"
#include "app/QuickCapture.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "settings/EasyReg.h"
#include "support/CaptureFixtures.h"
#include "support/ClipboardKeepers.h"
#include "support/MainWindowFixture.h"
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

using TRun = fixtures::TProgramRun;

// A null display keeps the DISPLAY this process has; a given one replaces it. The test is for null
// and not for empty, so an empty string would be set as it is.
QProcessEnvironment Environment(const QString& display = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!display.isNull()) env.insert("DISPLAY", display);
  return env;
}

// Runs the built program to its end and returns its status and both outputs. If it does not start
// within 10 s the result is a default TRun. The default environment is read anew at each call.
TRun RunProgram(const QStringList& args, const QProcessEnvironment& env = Environment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  // Events keep flowing: a main window of this process may be asked things.
  return fixtures::FinishProgram(p);
}

// JPEG loses detail, so a decoded file would not equal the screen. The expected pixels are encoded
// here with the same quality, and the tests then compare the files byte for byte.
QByteArray Jpeg(const QImage& pixels) { return EncodeJpeg(TBitmap(Rgb32(pixels)), kJpegQuality); }

// What a capture of r must hold: the screen's pixels, black where r leaves
// the monitors.
QImage OnMonitors(const TRect& r) {
  QImage out(r.Width(), r.Height(), QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  // Each monitor's share is drawn at its offset inside r. With a monitor at 0, 0 and r starting at
  // -30, -20, the share starts at 0, 0 and is drawn at 30, 20, which leaves 30 columns and 20 rows
  // black.
  for (const TRect& m : platform::Monitors())
    if (const TRect on = m.Intersected(r); !on.IsEmpty())
      p.drawImage(on.Left - r.Left, on.Top - r.Top, Reference(on));
  return out;
}

// Whether process pid sleeps in its own delay now (its main thread in nanosleep).
bool InDelay(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The first field of this file is the number of the system call the thread is blocked in, or a
  // word when it is running. A file that cannot be opened counts as not sleeping, so a caller that
  // polls just tries again.
  const QByteArray call = f.readAll().split(' ').value(0).trimmed();
  return call == QByteArray::number(SYS_clock_nanosleep) || call == QByteArray::number(SYS_nanosleep);
}

// The picture the clipboard holds now, read as another program would.
QImage ClipboardPicture() {
  // Asking through a separate process makes the picture travel over the X selection, instead of
  // coming from a clipboard object inside this process.
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  xclip.waitForFinished(10000);
  return Rgb32(QImage::fromData(xclip.readAllStandardOutput(), "png"));
}

class CommandLine : public ::testing::Test {
 protected:
  // The pattern spans 300 to 700 across and 200 to 500 down. Regions the tests ask for, such as 40
  // x 30 at 320, 220, lie on it so that a shifted or wrong capture differs from the expected
  // pixels.
  void SetUp() override { fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300)); }
  // The image folder, as the image-folder window stores it ("" for none).
  void ChooseImageFolder(const QString& folder) {
    // The setting is stored outside this process, where the started program finds it. It therefore
    // outlives the test, and the tests that choose a folder write "" back when the program has
    // run.
    TEasyReg reg;
    reg.SetCompanyName("Lumeda");
    reg.SetProgramName("Lumeda Captura");
    reg.SetProgramVersion("1.3");
    reg.SetRegBaseKey(bkHKEY_CURRENT_USER);
    reg.WriteString("Pasta", folder);
  }
  // A session's runtime folder (private), which Qt's application asks for.
  QProcessEnvironment WithRuntimeDir() const {
    QProcessEnvironment env = Environment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    return env;
  }
  PatternWindow pattern{5};
  // Both folders are made new for each test and removed with it. They are kept apart because
  // several tests compare the complete listing of dir, where files of the runtime folder would not
  // belong.
  QTemporaryDir dir, runtime;
};

}  // namespace

TEST(CommandLineArguments, ParsesEveryModeAndRefusesBadInput) {
  struct Case {
    QStringList args;
    TCliAction action;
    QString errorPart;  // empty: no error
  };
  const Case cases[] = {
      {{}, TCliAction::RunGui, {}},
      {{"--help"}, TCliAction::Help, {}},
      {{"--version"}, TCliAction::Version, {}},
      {{"--capture", "desktop", "-o", "a.jpg"}, TCliAction::Capture, {}},
      {{"--capture", "size", "640x480", "--clipboard"}, TCliAction::Capture, {}},
      {{"--capture", "region", "-5,10,20,30", "-o", "-"}, TCliAction::Capture, {}},
      {{"--capture", "handle", "0x3a00007", "--client", "--folder"}, TCliAction::Capture, {}},
      {{"--capture", "scroll", "--scroll-mode", "2", "--open"}, TCliAction::Capture, {}},
      {{"--capture", "pick"}, TCliAction::Capture, {}},
      {{"--capture", "nope", "-o", "a.jpg"}, TCliAction::RunGui, "modo desconhecido"},
      {{"--capture"}, TCliAction::RunGui, "falta o modo"},
      {{"--capture", "size", "640by480", "-o", "a.png"}, TCliAction::RunGui, "LARGURAxALTURA"},
      {{"--capture", "size", "0x480", "-o", "a.png"}, TCliAction::RunGui, "LARGURAxALTURA"},
      {{"--capture", "region", "1,2,3", "-o", "a.png"}, TCliAction::RunGui, "X,Y,LARGURA,ALTURA"},
      {{"--capture", "handle", "0xzz", "-o", "a.png"}, TCliAction::RunGui, "número de uma janela"},
      // 0 names no window; scroll without a number asks for a click instead.
      {{"--capture", "handle", "0", "-o", "a.png"}, TCliAction::RunGui, "0 não é o número"},
      {{"--capture", "scroll", "0", "--open"}, TCliAction::RunGui, "0 não é o número"},
      {{"--capture", "scroll", "0x0", "-o", "a.png"}, TCliAction::RunGui, "0 não é o número"},
      {{"--capture", "desktop", "--delay", "soon", "-o", "a.png"}, TCliAction::RunGui, "número inteiro"},
      {{"--capture", "desktop", "--delay", "-1", "-o", "a.png"}, TCliAction::RunGui, "negativo"},
      {{"--capture", "desktop", "-o", "a.gif"}, TCliAction::RunGui, ".jpg, .jpeg ou .png"},
      {{"--capture", "desktop"}, TCliAction::RunGui, "diga onde fica a imagem"},
      {{"--capture", "desktop", "--client", "-o", "a.png"}, TCliAction::RunGui, "--client"},
      {{"--capture", "pick", "-o", "a.png"}, TCliAction::RunGui, "número da janela"},
      {{"--capture", "desktop", "--frobnicate", "-o", "a.png"}, TCliAction::RunGui, "opção desconhecida"},
      {{"-o", "a.png"}, TCliAction::RunGui, "falta --capture"},
      {{"--capture", "desktop", "--monitor", "-1", "-o", "a.png"}, TCliAction::RunGui, "negativo"},
      {{"--capture", "desktop", "--cursor", "-o", "a.png"}, TCliAction::Capture, {}},
      // Modes that cannot draw the pointer say so instead of ignoring it.
      {{"--capture", "area", "--cursor", "-o", "a.png"}, TCliAction::RunGui, "--cursor"},
      {{"--capture", "region", "1,2,3,4", "--cursor", "-o", "a.png"}, TCliAction::RunGui, "--cursor"},
  };
  // The action is compared for accepted input. For refused input the check is on part of the error
  // text, so the RunGui in those rows is not tested.
  for (const Case& c : cases) {
    const TCliParse p = ParseCommandLine(c.args);
    const std::string what = c.args.join(' ').toStdString();
    if (c.errorPart.isEmpty()) {
      EXPECT_TRUE(p.Error.isEmpty()) << what << ": " << p.Error.toStdString();
      EXPECT_EQ(p.Action, c.action) << what;
    } else {
      EXPECT_TRUE(p.Error.contains(c.errorPart)) << what << ": " << p.Error.toStdString();
    }
  }
  // The value begins with a minus sign and must still be read as coordinates and not as an option.
  // It splits into X -5, Y 10, width 20 and height 30, and --monitor is accepted after the output
  // file.
  const TCliParse region =
      ParseCommandLine({"--capture", "region", "-5,10,20,30", "-o", "x.png", "--monitor", "1"});
  EXPECT_EQ(region.Request.X, -5);
  EXPECT_EQ(region.Request.Height, 30);
  EXPECT_EQ(region.Request.Monitor, 1);
  // Both spellings name one window: 0x3a is 58, 58 x 1048576 is 60817408, and 7 more makes
  // 60817415. A prefix without digits and a number followed by a letter are refused as a whole,
  // not read as far as they go.
  EXPECT_EQ(ParseWindowId("0x3a00007"), 0x3a00007ul);
  EXPECT_EQ(ParseWindowId("60817415"), 60817415ul);
  EXPECT_EQ(ParseWindowId("0x"), std::nullopt);
  EXPECT_EQ(ParseWindowId("12a"), std::nullopt);
}

TEST_F(CommandLine, NonInteractiveModesWriteExactlyTheScreen) {
  // The rectangles are measured once and used for every case below, so the pattern window has to
  // stay where it is for the whole test.
  const TRect client = platform::ClientRect(pattern.winId());
  const TRect frame = platform::WindowRect(pattern.winId());
  const TRect area = TRect::FromSize(250, 150, 300, 200);
  const TRect monitor = platform::Monitors()[0];
  struct Case {
    QStringList args;
    TRect expected;
  };
  // The window case passes no id and still expects the pattern's frame. The last two regions hang
  // over opposite corners of the monitor: the 200 x 150 one has 170 x 130 pixels on it, the 100 x
  // 80 one has 50 x 40, and the rest must come out black.
  const Case cases[] = {
      {{"desktop"}, monitor},
      {{"all"}, platform::VirtualScreen()},
      {{"window", "--no-hide"}, frame},
      {{"region", Rect(area)}, area},
      {{"monitor-region", Rect(area), "--monitor", "0"}, area},
      {{"handle", QString::number(pattern.winId())}, frame},
      {{"handle", QStringLiteral("0x%1").arg(pattern.winId(), 0, 16), "--client"}, client},
      {{"region", Rect(TRect::FromSize(monitor.Left - 30, monitor.Top - 20, 200, 150))},
       TRect::FromSize(monitor.Left - 30, monitor.Top - 20, 200, 150)},
      {{"region", Rect(TRect::FromSize(monitor.Right - 50, monitor.Bottom - 40, 100, 80))},
       TRect::FromSize(monitor.Right - 50, monitor.Bottom - 40, 100, 80)},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.join(' ').toStdString();
    // Read from the screen just before the program runs, and used for both the PNG and the JPEG
    // run. Anything that changes on the screen between these steps would make the comparison fail.
    const QImage expected = OnMonitors(c.expected);
    const QString png = dir.filePath("shot.png"), jpg = dir.filePath("shot.jpg");
    const TRun r = RunProgram(QStringList{"--capture"} + c.args + QStringList{"-o", png});
    ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(Rgb32(QImage(png)) == expected) << what;
    // JPEG: the same bytes as libjpeg-turbo at quality 90 gives for those pixels.
    ASSERT_EQ(RunProgram(QStringList{"--capture"} + c.args + QStringList{"-o", jpg}).status, 0) << what;
    EXPECT_EQ(ReadAll(jpg), Jpeg(expected)) << what;
  }
  // Standard output carries PNG.
  const TRun out = RunProgram({"--capture", "region", Rect(area), "-o", "-"});
  ASSERT_EQ(out.status, 0);
  EXPECT_TRUE(Rgb32(QImage::fromData(out.out, "png")) == Reference(area));
}

TEST_F(CommandLine, AnExistingFileIsReplacedWholeAndKeepsItsPermissions) {
  const TRect area = TRect::FromSize(320, 220, 40, 30);
  // Read and write for the owner and read for the group, which differs from what a newly created
  // file usually gets. A replacement that did not copy the permissions would show.
  const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
  for (const QString name : {"kept.png", "kept.jpg"}) {
    const QString path = dir.filePath(name);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("old contents");
    }
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    ASSERT_EQ(RunProgram({"--capture", "region", Rect(area), "-o", path}).status, 0) << name.toStdString();
    const QImage expected = Reference(area);
    if (name.endsWith(".png"))
      EXPECT_TRUE(Rgb32(QImage(path)) == expected);
    else
      EXPECT_EQ(ReadAll(path), Jpeg(expected));
    // Qt reports four groups of permission bits, one hexadecimal digit each: owner, current user,
    // group and other. The mask drops the second digit, which repeats the access of whoever runs
    // the test, so 0x6640 becomes 0x6040, the value of mode.
    const QFile::Permissions kOwnerGroupOther = QFile::Permissions(0x7077);
    EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, mode) << name.toStdString();
  }
  // Hidden files are listed too, because a temporary file may have a name that starts with a dot.
  // The list comes sorted by name, so kept.jpg stands before kept.png.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"kept.jpg", "kept.png"}))
      << "no leftovers";
}

namespace {
// Whether process pid has a file of folder open (being written, named or not).
bool HasFileOpenIn(qint64 pid, const QString& folder) {
  const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
  // The slash at the end keeps a folder named 1 from matching a neighbour named 15. The links hold
  // resolved paths, so the caller has to pass a canonical folder.
  const QByteArray inFolder = QFile::encodeName(folder) + '/';
  // QDir::System is needed because links to pipes, sockets and deleted files look broken to Qt and
  // would be left out. A temporary file without a name appears here as a path in its folder marked
  // as deleted, so the prefix still finds it.
  for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[PATH_MAX];
    // readlink writes no terminating zero, so the length it returns bounds the text. A descriptor
    // closed since the listing gives -1 and is passed over.
    const ssize_t n = ::readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target);
    if (n > 0 && QByteArray(target, int(n)).startsWith(inFolder)) return true;
  }
  return false;
}

// Whether process pid is stopped (or gone).
bool Stopped(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // The state letter follows the command name, which stands in parentheses and may itself hold
  // spaces or parentheses. Searching for the last one is therefore needed: in "12 (a b) T 1" the
  // text two places after it starts with T.
  return line.mid(line.lastIndexOf(')') + 2, 1) == "T";
}
}  // namespace

// A command told to stop while it writes its file leaves no temporary file
// behind, and the file it was replacing whole.
TEST_F(CommandLine, AStopSignalWhileWritingLeavesNoTemporaryFile) {
  // Far larger than the screen (black beyond it): its PNG takes a while.
  const QString region = Rect(TRect::FromSize(0, 0, 6000, 4000));
  const QByteArray old = "the picture before";
  // Whether the program is stopped during its write depends on timing, so a missed attempt is
  // repeated. Each attempt puts the old contents back first, since a missed one has replaced them.
  constexpr int kAttempts = 5;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    // The path is made canonical because HasFileOpenIn compares it with resolved links. Each
    // signal gets its own folder, so leftovers of one cannot be taken for those of another.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath() + '/' + QString::number(sig);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + "/shot.png";
    bool caught = false;
    for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
      {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
      }
      QProcess p;
      p.start(LUMEDA_PROGRAM, {"--capture", "region", region, "-o", target});
      ASSERT_TRUE(p.waitForStarted(10000));
      const qint64 pid = p.processId();
      // Held still the moment it has a file of the folder open: in the middle of the write.
      fixtures::WaitFor(
          [&] {
            // While no file of the folder is open the wait goes on, unless the program has already
            // ended. In that case it stops early and the attempt counts as missed.
            if (!HasFileOpenIn(pid, folder)) return p.state() == QProcess::NotRunning;
            ::kill(pid_t(pid), SIGSTOP);
            return true;
          },
          60000);
      // SIGSTOP takes effect a little after kill returns, and the program may close its file in
      // between. The state and the open file are therefore checked again once it stands still, and
      // that second look decides whether the attempt counts.
      fixtures::WaitFor([&] { return Stopped(pid) || p.state() == QProcess::NotRunning; });
      caught = p.state() != QProcess::NotRunning && HasFileOpenIn(pid, folder);
      // The signal stays pending while the process is stopped and is delivered when SIGCONT wakes
      // it. That makes it arrive in the middle of the write and not at a moment left to chance.
      if (caught) ::kill(pid_t(pid), sig);
      ::kill(pid_t(pid), SIGCONT);
      ASSERT_TRUE(fixtures::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
      if (!caught) continue;
      // Qt reports CrashExit when a process was ended by a signal. The program must therefore die
      // by the signal after cleaning up, and not turn it into an ordinary exit code.
      EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
      EXPECT_EQ(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    .join(' ')
                    .toStdString(),
                "shot.png");
      // The old file, or (stopped as the new one took its name) the whole new one.
      const QByteArray now = ReadAll(target);
      EXPECT_TRUE(now == old || QImage::fromData(now, "png").size() == QSize(6000, 4000));
    }
    EXPECT_TRUE(caught) << "never stopped while writing in " << kAttempts << " attempts";
  }
}

TEST_F(CommandLine, ErrorsEndWithStatusTwoOneLineAndNoFile) {
  const QString missing = dir.filePath("no/such/folder/x.jpg");
  const TRect screen = platform::VirtualScreen();
  // Another program's window wholly past the screen's edge (never mapped: the
  // window manager would bring it onto the screen).
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  // The window belongs to this connection, so it exists for the program as long as dpy stays open.
  // It is destroyed after the loop, when the last case has used its number.
  const Window away =
      XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), screen.Right + 100, 0, 200, 100, 0, 0, 0);
  // Makes the server handle the creation now; otherwise the request could still lie in the local
  // buffer when another connection asks about the window.
  XSync(dpy, False);
  ASSERT_EQ(platform::WindowRect(away), TRect::FromSize(screen.Right + 100, 0, 200, 100));
  const QString awayId = QString::number(away);
  const QString offScreen = Rect(TRect::FromSize(screen.Right + 10, screen.Top, 50, 50));
  // Monitors are numbered from 0, so their count is the first number that names none: with one
  // monitor it is 1.
  const QString noMonitor = QString::number(platform::Monitors().size());
  struct Case {
    QStringList args;
    QProcessEnvironment env;
  };
  QProcessEnvironment noDisplay = Environment();
  noDisplay.remove("DISPLAY");
  // A session that offers Wayland and no X display has to be refused like one with no display at
  // all.
  QProcessEnvironment wayland = noDisplay;
  wayland.insert("WAYLAND_DISPLAY", "wayland-0");
  // The 20000 x 20000 region would need about 1.6 GB at four bytes a pixel. For the region at
  // 2147483600 the right edge would be 2147483700, above the largest int, 2147483647. Many
  // requests come once as PNG and once as JPEG or for the clipboard, so that the different ways
  // through the program refuse them alike.
  const Case cases[] = {
      {{"--capture", "sideways", "-o", missing}, Environment()},
      {{"--capture", "region", "1,2,x,4", "-o", missing}, Environment()},
      {{"--capture", "desktop", "-o", missing}, Environment()},
      {{"--capture", "handle", "1", "-o", dir.filePath("x.png")}, Environment()},  // no such window
      {{"--capture", "handle", "1", "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "scroll", "0", "-o", dir.filePath("x.png")}, Environment()},
      {{"--capture", "desktop", "-o", dir.filePath("x.png")}, noDisplay},
      {{"--capture", "desktop", "-o", dir.filePath("x.jpg")}, noDisplay},
      {{"--capture", "desktop", "-o", dir.filePath("x.png")}, wayland},
      {{"--capture", "region", "0,0,20000,20000", "-o", dir.filePath("x.png")}, Environment()},
      {{"--capture", "region", "0,0,20000,20000", "-o", dir.filePath("x.jpg")}, Environment()},
      // Edges beyond what an int holds.
      {{"--capture", "region", "2147483600,0,100,100", "-o", dir.filePath("x.png")}, Environment()},
      {{"--capture", "region", "2147483600,0,100,100", "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "monitor-region", "0,2147483600,100,100", "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "region", "-2147483600,0,100,100", "-o", dir.filePath("x.png")}, Environment()},
      // What no monitor shows.
      {{"--capture", "region", offScreen, "-o", dir.filePath("x.png")}, Environment()},
      {{"--capture", "region", offScreen, "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "region", offScreen, "--clipboard"}, Environment()},  // through the library
      {{"--capture", "region", "2147483600,0,100,100", "--clipboard"}, Environment()},
      {{"--capture", "desktop", "--monitor", noMonitor, "-o", dir.filePath("x.png")}, Environment()},
      {{"--capture", "desktop", "--monitor", noMonitor, "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "monitor-region", "0,0,10,10", "--monitor", noMonitor, "-o", dir.filePath("x.jpg")},
       Environment()},
      // A window with nothing on the screen, through the quick way and the library's.
      {{"--capture", "handle", awayId, "-o", dir.filePath("x.jpg")}, Environment()},
      {{"--capture", "handle", awayId, "--clipboard"}, Environment()},
  };
  for (const Case& c : cases) {
    const TRun r = RunProgram(c.args, c.env);
    const std::string what = c.args.join(' ').toStdString();
    // Status 2 means an error. The tests here also expect 0 for success and 1 for a capture the
    // user cancelled, so a script can tell the three apart.
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_TRUE(r.err.startsWith("lumeda-captura: ")) << what << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << what;
  }
  XDestroyWindow(dpy, away);
  XCloseDisplay(dpy);
  // Looked at once after all the cases, hidden files included: a refused request may not leave
  // even an empty file behind.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  // The main window without a display: one line of ours, not Qt's abort.
  const TRun gui = RunProgram({}, noDisplay);
  EXPECT_EQ(gui.status, 2);
  EXPECT_TRUE(gui.err.startsWith("lumeda-captura: ")) << gui.err.toStdString();
  EXPECT_EQ(gui.err.count('\n'), 1) << gui.err.toStdString();
  // Help and version need no display.
  EXPECT_EQ(RunProgram({"--help"}, noDisplay).status, 0);
  EXPECT_EQ(RunProgram({"--version"}, noDisplay).out, QByteArray("lumeda-captura 1.3\n"));
}

TEST_F(CommandLine, WhatTheMonitorsNoLongerShowAfterTheDelayIsRefused) {
  // Two monitors side by side: A covers 0 to 1600 across and B covers 1600 to 3200.
  const QRect a(0, 0, 1600, 1200), b(1600, 0, 1600, 1200);
  // A guard and not a last statement, because a failing ASSERT leaves the test early and the
  // changed monitors would stay for the tests that follow.
  const auto restore = qScopeGuard([] { testx::ResetMonitors(); });
  const QString png = dir.filePath("late.png");
  // Every case lies wholly on B. The region starts at 2000, and 100, 100 counted from monitor 1 is
  // 1700, 100 on the screen.
  const QStringList cases[] = {
      {"region", "2000,100,200,100", "-o", png},
      {"region", "2000,100,200,100", "--clipboard"},  // through the library
      {"monitor-region", "100,100,200,100", "--monitor", "1", "-o", png},
      {"monitor-region", "100,100,200,100", "--monitor", "1", "--clipboard"},
      {"desktop", "--monitor", "1", "-o", png},
  };
  for (const QStringList& args : cases) {
    const std::string what = args.join(' ').toStdString();
    // B is put back for each case because the one before took it away. Without it the program
    // would refuse the request at the start and the check after the delay would not be reached.
    testx::SetMonitors({{"*A", a}, {"B", b}});
    ASSERT_EQ(platform::Monitors().size(), 2u);
    ASSERT_EQ(platform::Monitors()[1], TRect::FromSize(1600, 0, 1600, 1200));
    QProcess p;
    p.setProcessEnvironment(WithRuntimeDir());
    p.start(LUMEDA_PROGRAM, QStringList{"--capture"} + args + QStringList{"--delay", "3000"});
    ASSERT_TRUE(p.waitForStarted(10000)) << what;
    // B goes once the request was found good and the delay runs.
    ASSERT_TRUE(fixtures::WaitFor([&] { return InDelay(p.processId()); }, 10000)) << what;
    // The program sleeps for 3 s from the moment InDelay sees it, which leaves time to change the
    // monitors before it captures.
    testx::SetMonitors({{"*A", a}});
    const TRun r = fixtures::FinishProgram(p);
    EXPECT_EQ(r.status, 2) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("lumeda-captura: ")) << what << ": " << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(png)) << what;
  }
}

TEST_F(CommandLine, AWindowPastTheScreenGivesItsVisiblePartAndSaysWhatWasLeftOut) {
  pattern.move(platform::ToQtGlobal(TPoint{-100, 300}));
  platform::SyncWithQt();
  ASSERT_TRUE(fixtures::WaitFor([&] { return platform::WindowRect(pattern.winId()).Left < 0; }));
  ASSERT_TRUE(fixtures::WaitFor([&] { return fixtures::ShownAsDrawn(&pattern); }));
  const TRect screen = platform::VirtualScreen();
  const TRect frame = platform::WindowRect(pattern.winId());
  const TRect client = platform::ClientRect(pattern.winId());
  // Some window managers push a window back onto the screen. With the content's left edge at 0 or
  // more, the --client case would have nothing to cut off.
  ASSERT_LT(client.Left, 0) << "the window manager kept the window on the screen";
  const QString id = QString::number(pattern.winId());
  const QString png = dir.filePath("part.png");
  struct Case {
    QStringList args;
    TRect whole;
  };
  const Case cases[] = {
      {{"window", "--no-hide", "-o", png}, frame},
      {{"handle", id, "-o", png}, frame},
      {{"handle", id, "--client", "-o", png}, client},
      {{"handle", id, "--clipboard"}, frame},  // through the library
  };
  for (const Case& c : cases) {
    const std::string what = c.args.join(' ').toStdString();
    // The picture must have the size of the visible part and not of the window. This differs from
    // a region request, where the missing part is filled with black.
    const TRect visible = c.whole.Intersected(screen);
    const TRun r = RunProgram(QStringList{"--capture"} + c.args, WithRuntimeDir());
    ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
    const QImage picture = c.args.contains("--clipboard") ? ClipboardPicture() : Rgb32(QImage(png));
    EXPECT_TRUE(picture == Reference(visible))
        << what << ": " << picture.width() << " x " << picture.height();
    // The command succeeds and still writes one line to standard error. Its text comes from the
    // program's own function, given the same two rectangles, so a wrong size in the message fails
    // as well.
    EXPECT_EQ(r.err.toStdString(),
              ("lumeda-captura: " + WindowCutText({c.whole, visible}) + '\n').toStdString())
        << what;
    EXPECT_TRUE(r.err.contains("sai do ecrã")) << what;
    // Removed so that the next case cannot pass with the picture this one wrote.
    QFile::remove(png);
  }
  testx::Shell("echo outro | xclip -selection clipboard -i");  // the keeper goes
}

TEST_F(CommandLine, StandardOutputClosedOrReadOnlyIsRefusedBeforeAnythingIsWritten) {
  const TRect area = TRect::FromSize(320, 220, 40, 30);
  const QString folder = dir.filePath("folder");
  // The first form closes descriptor 1, and the next file a process opens would then receive that
  // number. The second makes it a copy of an input opened for reading, so it exists but cannot be
  // written to.
  for (const char* redirect : {">&-", "</dev/null 1<&0"}) {
    // --folder is tried too because it prints the path of the saved image, so it depends on
    // standard output as much as "-o -" does.
    for (const QStringList& args : {QStringList{"--capture", "region", Rect(area), "-o", "-"},
                                    QStringList{"--capture", "region", Rect(area), "--folder"}}) {
      QProcess p;
      // The shell closes descriptor 1 (or opens it for reading) and becomes the program.
      p.start("sh", QStringList{"-c", QStringLiteral("exec \"$0\" \"$@\" %1").arg(redirect), LUMEDA_PROGRAM} +
                        args);
      ASSERT_TRUE(p.waitForFinished(30000));
      const QByteArray err = p.readAllStandardError();
      const std::string what = args.join(' ').toStdString() + " " + redirect;
      EXPECT_EQ(p.exitCode(), 2) << what;
      EXPECT_TRUE(err.startsWith("lumeda-captura: ")) << what << ": " << err.toStdString();
      EXPECT_EQ(err.count('\n'), 1) << what << ": " << err.toStdString();
    }
  }
}

namespace {
// Starts the program with args and, once its window named title shows,
// runs the input (given that window's id); returns what the program ended with.
TRun RunInteractive(const QStringList& args, const char* title,
                    const std::function<void(const QString& window)>& input) {
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  // xdotool waits for a visible window of this very process whose whole title matches, and timeout
  // ends the wait after 20 s. head keeps a single id should several windows match.
  const QString found =
      testx::ShellOutput(
          QStringLiteral("timeout 20 xdotool search --sync --onlyvisible --pid %1 --name '^%2$' | head -n1")
              .arg(p.processId())
              .arg(QLatin1String(title)))
          .trimmed();
  // The program may still be waiting for input that will not come, so it is killed before the
  // default result goes back to the caller.
  if (found.isEmpty()) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  testx::Pump(300);  // the overlay has painted its picture and takes input
  input(found);
  return fixtures::FinishProgram(p);
}
}  // namespace

TEST_F(CommandLine, InteractiveModesByRealInputAndCancel) {
  const QString png = dir.filePath("drag.png");
  // These are left, top, right and bottom, unlike FromSize: the drag covers 120 x 80 pixels.
  const TRect dragged{350, 250, 470, 330};
  // Taken before the program starts, while no overlay lies over the pattern.
  const QImage expected = Reference(dragged);
  TRun r = RunInteractive({"--capture", "area", "-o", png}, "Capture Selection", [&](const QString&) {
    xin::MoveTo(dragged.Left, dragged.Top);
    xin::Button(1, true);
    xin::MoveTo(dragged.Left + 60, dragged.Top + 40);
    xin::MoveTo(dragged.Right, dragged.Bottom);
    xin::Button(1, false);
  });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(Rgb32(QImage(png)) == expected);

  // The object under a click: the pattern window's frame.
  const QString object = dir.filePath("object.png");
  const TRect frame = platform::WindowRect(pattern.winId());
  const QImage frameShot = Reference(frame);
  r = RunInteractive({"--capture", "object", "-o", object}, "Capture Object", [&](const QString&) {
    xin::MoveTo(frame.Left + 100, frame.Top + 100);
    xin::Button(1, true);
    xin::Button(1, false);
  });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(Rgb32(QImage(object)) == frameShot);

  // A freehand triangle: its bounding box, the picture inside.
  const QString outline = dir.filePath("freehand.png");
  r = RunInteractive({"--capture", "freehand", "-o", outline}, "Capture Freehand", [&](const QString&) {
    xin::MoveTo(400, 250);
    xin::Button(1, true);
    xin::MoveTo(500, 250);
    xin::MoveTo(450, 330);
    xin::MoveTo(400, 250);
    xin::MoveTo(401, 251);
    xin::Button(1, false);
  });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QImage tri(outline);
  // The points reach from 400 to 500 across and from 250 to 330 down, which makes 100 x 80.
  EXPECT_EQ(tri.size(), QSize(100, 80)) << "the points' bounding box";

  // A click without a drag selects nothing: a cancel, no file.
  const QString clicked = dir.filePath("clicked.png");
  r = RunInteractive({"--capture", "area", "-o", clicked}, "Capture Selection", [&](const QString&) {
    xin::MoveTo(dragged.Left, dragged.Top);
    xin::Button(1, true);
    xin::Button(1, false);
  });
  // A press and release at one point span no area. That counts as a cancel, so the status is 1 and
  // standard error carries no message from the program.
  EXPECT_EQ(r.status, 1) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("lumeda-captura:")) << "no error: " << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(clicked));

  // Cancelled with the window system's close command: status 1, no file.
  const QString cancelled = dir.filePath("cancelled.png");
  r = RunInteractive({"--capture", "area", "-o", cancelled}, "Capture Selection", [](const QString& overlay) {
    // wmctrl asks the window manager to close the overlay by its id. The program is asked to close
    // its window and is not killed, so it can still end with its own status.
    testx::Shell(QStringLiteral("wmctrl -i -c %1").arg(overlay));
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(QFile::exists(cancelled));

  // pick prints the window it was given.
  r = RunInteractive({"--capture", "pick"}, "Capture Object", [&](const QString&) {
    xin::MoveTo(frame.Left + 100, frame.Top + 100);
    xin::Button(1, true);
    xin::Button(1, false);
  });
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // The printed id is read as a decimal number. Text that is not one gives 0, which cannot equal a
  // real window's id.
  EXPECT_EQ(r.out.trimmed().toULong(), pattern.winId());
}

TEST_F(CommandLine, PickPrintsTheTopLevelIdThatXdotoolPrintsAndHandleTakes) {
  // xterm draws in a child window of its own inside the top-level one.
  QProcess xterm;
  xterm.start("xterm", {"-T", "lumeda-pick", "-geometry", "40x10+520+420"});
  ASSERT_TRUE(xterm.waitForStarted(10000));
  const QString id =
      testx::ShellOutput("timeout 20 xdotool search --sync --onlyvisible --name '^lumeda-pick$' | head -n1")
          .trimmed();
  ASSERT_FALSE(id.isEmpty());
  const TRect client = platform::ClientRect(id.toULong());
  const TPoint inside{(client.Left + client.Right) / 2, (client.Top + client.Bottom) / 2};
  // Without an inner window at this point the test would pass for a program that prints whatever
  // lies directly under the pointer. Here it has to go up from there to the top-level window.
  ASSERT_NE(platform::WindowFromPoint(inside), id.toULong()) << "the point lies on xterm's inner window";
  const TRun r = RunInteractive({"--capture", "pick"}, "Capture Object", [&](const QString&) {
    xin::MoveTo(inside.X, inside.Y);
    xin::Button(1, true);
    xin::Button(1, false);
  });
  xterm.kill();
  xterm.waitForFinished();
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  // Compared as text and not as a number, so the program must print the same decimal form as
  // xdotool.
  EXPECT_EQ(r.out.trimmed(), id.toUtf8());
}

TEST_F(CommandLine, ClipboardKeepsThePictureAfterTheCommandReturns) {
  // A keeper of another session on the machine: none of this test's business.
  QProcess otherSession;
  otherSession.setProcessEnvironment(Environment(":4242"));
  // The extra argument becomes the shell's $0, so its command line looks like a keeper's while it
  // waits for input. Its display is :4242, and the search for keepers has to leave it out: it does
  // not end when the clipboard changes hands, and KeepersEnded would wait in vain.
  otherSession.start("sh", {"-c", "read line", kServeClipboard});
  ASSERT_TRUE(otherSession.waitForStarted(10000));
  const TRect area = TRect::FromSize(330, 230, 64, 48);
  // As a script reads the command's output: the shell waits until every
  // holder of that output has let it go, the keeper too.
  QProcess script;
  // $(...) reads until the last writer of the pipe has closed it, and 2>&1 puts standard error on
  // that pipe as well. The status is saved at once because printf would overwrite it.
  script.start("sh", {"-c", "out=$(\"$0\" \"$@\" 2>&1); status=$?; printf %s \"$out\"; exit $status",
                      LUMEDA_PROGRAM, "--capture", "region", Rect(area), "--clipboard"});
  const TRun r = fixtures::FinishProgram(script);
  ASSERT_EQ(r.status, 0) << "the command's output stays open: " << r.out.toStdString();
  const std::vector<pid_t> keepers = fixtures::ClipboardKeepersOnOurDisplay();
  ASSERT_FALSE(keepers.empty());
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(xclip.waitForFinished(10000));
  EXPECT_TRUE(Rgb32(QImage::fromData(xclip.readAllStandardOutput(), "png")) == Reference(area));
  // Another program takes the clipboard: the keeper goes.
  testx::Shell("echo outro | xclip -selection clipboard -i");
  // The keepers are the processes noted before the clipboard changed hands, so one started by
  // anybody else meanwhile does not disturb the wait.
  EXPECT_TRUE(fixtures::WaitFor([&] { return fixtures::KeepersEnded(keepers); }, 5000));
  otherSession.kill();
  otherSession.waitForFinished();
}

TEST_F(CommandLine, FolderSavesTheNextFreeImageAndPrintsItsPath) {
  ChooseImageFolder(dir.path() + "/");
  // Opening for writing creates an empty file, and the temporary object closes it at the end of
  // the statement. With IMG_0.jpg taken, the next free name is IMG_1.jpg.
  QFile(dir.filePath("IMG_0.jpg")).open(QIODevice::WriteOnly);
  const TRect area = TRect::FromSize(310, 210, 30, 20);
  const TRun r = RunProgram({"--capture", "region", Rect(area), "--folder"});
  // Put back before the first check, because a failing ASSERT would leave the test with the
  // setting still pointing at a folder about to be deleted.
  ChooseImageFolder("");
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, (dir.path() + "/IMG_1.jpg\n").toUtf8());
  EXPECT_EQ(ReadAll(dir.filePath("IMG_1.jpg")), Jpeg(Reference(area)));
}

// The running main window lives in the test process, and TInstanceServer lets the started program
// reach it. This works because RunProgram keeps events flowing while it waits; a blocking wait
// would leave the program's request unanswered.
class CommandLineOpen : public MainWindowTest {};

TEST_F(CommandLineOpen, AddsATabToTheRunningMainWindow) {
  TInstanceServer channel(main.get());
  ASSERT_TRUE(channel.Listen());
  fixtures::ShowAt(main.get(), QRect(900, 100, 684, 464));
  PatternWindow pattern(6);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const int before = main->PageControl1->count();
  const TRect area = TRect::FromSize(340, 240, 50, 40);
  // Read before the program runs, with the main window placed at 900 and so clear of the area,
  // which ends at 390.
  const QImage expected = Reference(area);
  const TRun r = RunProgram({"--capture", "region", Rect(area), "--open"});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ASSERT_EQ(main->PageControl1->count(), before + 1);
  EXPECT_TRUE(main->ActivePage()->Tag->Picture().Bitmap().Image() == expected);
  EXPECT_TRUE(main->isVisible()) << "hidden for the capture, shown again";
}

TEST_F(CommandLineOpen, AFileCaptureHidesTheRunningMainWindow) {
  TInstanceServer channel(main.get());
  ASSERT_TRUE(channel.Listen());
  const QRect place(900, 100, 684, 464);
  const TRect area = TRect::FromSize(950, 150, 200, 100);  // over the main window
  // The pixels below the main window are what the capture must show. They are read while it is
  // hidden, and ShowAt then puts it back over the area.
  ASSERT_TRUE(platform::HideForReal(main->winId(), [this] { main->hide(); }));
  const QImage under = Reference(area);
  fixtures::ShowAt(main.get(), place);
  // If the window looked like what lies below it, a program that forgot to hide it would pass too.
  ASSERT_FALSE(Reference(area) == under) << "the main window covers the area";
  const QString jpg =
      QDir::temp().filePath(QStringLiteral("lumeda-hide-%1.jpg").arg(QCoreApplication::applicationPid()));
  const TRun r = RunProgram({"--capture", "region", Rect(area), "-o", jpg});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(ReadAll(jpg), Jpeg(under));
  EXPECT_TRUE(main->isVisible()) << "shown again";
  QFile::remove(jpg);
}

TEST(CommandLineProgram, QuickCapturesLoadNoQtGuiLibrary) {
  // The libraries the dynamic loader brings in at start, as ldd lists them.
  QProcess p;
  QProcessEnvironment env = Environment();
  // With this variable set, the loader prints the libraries the executable is linked to and ends
  // without running it, so the empty arguments open no main window. Libraries a program loads
  // later, while running, do not appear in this list.
  env.insert("LD_TRACE_LOADED_OBJECTS", "1");
  p.setProcessEnvironment(env);
  p.start(LUMEDA_PROGRAM, {});
  ASSERT_TRUE(p.waitForFinished(10000));
  const QString loaded = QString::fromLocal8Bit(p.readAllStandardOutput());
  EXPECT_TRUE(loaded.contains("libQt6Core.so")) << loaded.toStdString();
  EXPECT_TRUE(loaded.contains("libjpeg.so")) << loaded.toStdString();
  for (const char* heavy :
       {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6Svg", "lumeda-captura-full"})
    EXPECT_FALSE(loaded.contains(heavy)) << heavy;
}

TEST_F(CommandLine, PngStandardOutputAndTheFolderStayInTheQuickExecutable) {
  ChooseImageFolder(dir.path() + "/");
  // The dynamic loader names every library it loads, the program's own too.
  QProcessEnvironment env = Environment();
  // These lines go to standard error while the program really runs, and they include libraries
  // opened later on request. That is why the cases below search r.err, and why it is not expected
  // to be empty on success.
  env.insert("LD_DEBUG", "files");
  const QString area = Rect(TRect::FromSize(310, 210, 30, 20));
  struct Case {
    QStringList args;
    bool library;
  };
  const Case cases[] = {
      {{"--capture", "region", area, "-o", dir.filePath("a.png")}, false},
      {{"--capture", "region", area, "-o", "-"}, false},
      {{"--capture", "region", area, "--folder"}, false},
      {{"--capture", "region", area, "-o", dir.filePath("b.jpg"), "--folder", "-o", "-"}, false},
      {{"--capture", "desktop", "--cursor", "-o", dir.filePath("c.png")},
       true},  // the pointer needs Qt's GUI
  };
  for (const Case& c : cases) {
    const TRun r = RunProgram(c.args, env);
    const std::string what = c.args.join(' ').toStdString();
    EXPECT_EQ(r.status, 0) << what;
    // Checked in both directions: the plain captures must do without the library, and the one with
    // the pointer must load it. The last case also proves that the search text can be found at
    // all.
    EXPECT_EQ(r.err.contains("liblumeda-captura-full"), c.library) << what;
  }
  ChooseImageFolder("");
}

TEST(CommandLineProgram, InstalledProgramRunsQuickAndFullCaptures) {
  QTemporaryDir prefix;
  QProcess install;
  // Installs the finished build into a temporary folder, so the program is started from the layout
  // a user gets and not from the build tree.
  install.start("cmake", {"--install", LUMEDA_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  const QString program = prefix.filePath("bin/lumeda-captura");
  // No pattern window is shown here. Whatever the screen holds at 10, 10 serves as the expected
  // picture and has to stay unchanged through both runs.
  const TRect area = TRect::FromSize(10, 10, 64, 48);
  const QImage expected = Reference(area);
  for (const QString name : {"shot.jpg", "shot.png"}) {  // the executable alone; with its library
    QProcess p;
    p.start(program, {"--capture", "region", Rect(area), "-o", prefix.filePath(name)});
    ASSERT_TRUE(p.waitForFinished(30000)) << name.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << ": " << p.readAllStandardError().toStdString();
  }
  EXPECT_EQ(ReadAll(prefix.filePath("shot.jpg")), Jpeg(expected));
  EXPECT_TRUE(Rgb32(QImage(prefix.filePath("shot.png"))) == expected);
}
