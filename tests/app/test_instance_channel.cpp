// The running main window's channel against others: another user who holds
// its place or knocks at it, a client of our own that never ends its line or
// holds a thousand connections or announces more than a picture, requests
// that come while the user is in the middle of a capture or a dialog; and
// the clipboard keeper, which says it is ready without a file and keeps the
// main window's picture once it has gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/FrmMain.h"
#include "app/InstanceChannel.h"
#include "platform/Jpeg.h"
#include "settings/ImageFolder.h"
#include "support/CaptureFixtures.h"
#include "support/ClipboardKeepers.h"
#include "support/MainWindowFixture.h"
#include "support/ModalScript.h"
#include "support/ProgramRun.h"
#include "support/XServer.h"

using fixtures::PatternWindow;
using fixtures::ReadAll;
using fixtures::Rect;
using fixtures::Reference;
using fixtures::Rgb32;

namespace {

// The second user: made by the test (which runs as root) when missing.
constexpr char kIntruder[] = "lumedaintruso";

bool IntruderExists() {
  return testx::Shell(QStringLiteral("id -u %1 >/dev/null 2>&1 || "
                                     "useradd --no-create-home --shell /usr/sbin/nologin %1")
                          .arg(kIntruder)) == 0;
}
constexpr char kNoIntruder[] =
    "these tests need a second user; run them as root so that useradd can create one";

// The socket's name in the channel's folder for the display the tests run on.
QString SocketName() {
  return QStringLiteral("display-") + QString::fromLocal8Bit(qgetenv("DISPLAY")).replace('/', '_');
}
QString OurFolder(const QString& base) {
  return QStringLiteral("%1/lumeda-captura-%2").arg(base).arg(::getuid());
}

// A temporary folder that every user may write into, sticky as /tmp is, with
// a copy of the peer program that every user may run.
class SharedTemp {
 public:
  SharedTemp() {
    ::chmod(QFile::encodeName(dir_.path()).constData(), 01777);
    QFile::copy(CHANNEL_PEER, Peer());
    ::chmod(QFile::encodeName(Peer()).constData(), 0755);
  }
  QString Path() const { return dir_.path(); }
  QString Peer() const { return dir_.filePath("channel_peer"); }
  // The program's environment with this folder as its temporary one and no runtime folder.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("XDG_RUNTIME_DIR");
    env.insert("TMPDIR", dir_.path());
    return env;
  }

 private:
  QTemporaryDir dir_;
};

// The peer program, as ourselves or as the second user, read line by line.
class Peer {
 public:
  Peer(const QString& program, const QStringList& args, bool asIntruder) {
    if (asIntruder)
      process_.start("runuser", QStringList{"-u", kIntruder, "--", program} + args);
    else
      process_.start(program, args);
  }
  ~Peer() {
    // runuser passes a SIGTERM on to the peer; a SIGKILL would leave it running.
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // Waits (events flowing) until the peer has said `word`; its number then, or -1.
  long Said(const QString& word, int timeoutMs = 30000) {
    long value = -1;
    fixtures::WaitFor(
        [&] {
          output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
          for (const QString& line : output_.split('\n'))
            if (line.startsWith(word + ' ')) value = line.mid(word.size() + 1).toLong();
          return value >= 0 || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return value;
  }
  QString Output() {
    output_ += QString::fromLocal8Bit(process_.readAllStandardOutput());
    return output_;
  }

 private:
  QProcess process_;
  QString output_;
};

struct TRun {
  int status = -1;
  QByteArray err;
};

TRun RunProgram(const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(LUMEDA_PROGRAM, args);
  // Events keep flowing: a main window of this process may be asked things.
  fixtures::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// Another program reads `expected` from the clipboard; once a third takes the
// clipboard, the keeper that held it ends.
void ExpectKeptOnClipboardUntilTaken(const QImage& expected) {
  const std::vector<pid_t> keepers = fixtures::ClipboardKeepersOnOurDisplay();
  ASSERT_FALSE(keepers.empty());
  QProcess xclip;
  xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
  ASSERT_TRUE(xclip.waitForFinished(10000));
  EXPECT_EQ(Rgb32(QImage::fromData(xclip.readAllStandardOutput(), "png")), expected);
  testx::Shell("echo outro | xclip -selection clipboard -i");
  EXPECT_TRUE(fixtures::WaitFor([&] { return fixtures::KeepersEnded(keepers); }, 5000));
}

}  // namespace

class ChannelAndAnotherUser : public ::testing::Test {
 protected:
  void SetUp() override { fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300)); }
  PatternWindow pattern{7};
  SharedTemp temp;
};

// The other user listens where our channel would be; captures behave as with
// no main window, nothing reaches the listener, and a main window started
// then refuses that place and says so.
TEST_F(ChannelAndAnotherUser, APlaceAnotherUserHoldsIsNoMainWindow) {
  ASSERT_TRUE(IntruderExists()) << kNoIntruder;
  struct Case {
    const char* name;
    // Puts the other user's listener in place.
    std::function<std::unique_ptr<Peer>(const QString& base)> squat;
    QString refusal;  // what a main window started then says; empty: it serves
  };
  const auto listen = [&](const QString& folder, const QString& name) {
    return std::make_unique<Peer>(temp.Peer(), QStringList{"listen", folder, name}, true);
  };
  const Case cases[] = {
      {"the folder itself is theirs",
       [&](const QString& base) { return listen(OurFolder(base), SocketName()); }, "não é uma pasta privada"},
      {"their socket inside our folder",  // only root could put it there; the credentials tell
       [&](const QString& base) {
         ::mkdir(QFile::encodeName(OurFolder(base)).constData(), 0700);
         auto listener = listen(base + "/theirs", "door");
         listener->Said("listening");
         ::rename(QFile::encodeName(base + "/theirs/door").constData(),
                  QFile::encodeName(OurFolder(base) + '/' + SocketName()).constData());
         return listener;
       },
       "é de outro utilizador"},
      {"a name beside our folder",  // where a main window used to listen
       [&](const QString& base) {
         return listen(base, QStringLiteral("lumeda-captura-%1-%2").arg(::getuid()).arg(qgetenv("DISPLAY")));
       },
       ""},
  };
  const TRect area = TRect::FromSize(320, 220, 60, 40);
  const QImage expected = Reference(area);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedTemp place;
    const std::unique_ptr<Peer> listener = c.squat(place.Path());
    ASSERT_GE(listener->Said("listening"), 0) << listener->Output().toStdString();
    for (const QString name : {"x.jpg", "x.png"}) {
      const QString out = place.Path() + '/' + name;
      const TRun r = RunProgram({"--capture", "region", Rect(area), "-o", out}, place.Environment());
      ASSERT_EQ(r.status, 0) << r.err.toStdString();
      if (name.endsWith("jpg")) {
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), EncodeJpeg(TBitmap(Rgb32(expected)), kJpegQuality));
      } else {
        EXPECT_EQ(Rgb32(QImage(out)), expected);
      }
    }
    // As with no main window: this one becomes the main window, with the picture.
    QProcess open;
    open.setProcessEnvironment(place.Environment());
    open.start(LUMEDA_PROGRAM, {"--capture", "desktop", "--open"});
    QByteArray err;
    EXPECT_TRUE(fixtures::WaitFor(
        [&] {
          err += open.readAllStandardError();
          return open.state() == QProcess::NotRunning ||
                 testx::Shell(QStringLiteral("xdotool search --onlyvisible --pid %1 >/dev/null")
                                  .arg(open.processId())) == 0;
        },
        20000));
    EXPECT_EQ(open.state(), QProcess::Running) << err.toStdString();
    if (!c.refusal.isEmpty()) {
      fixtures::WaitFor([&] { return (err += open.readAllStandardError()).contains(c.refusal.toUtf8()); });
      EXPECT_TRUE(err.contains(c.refusal.toUtf8())) << err.toStdString();
    }
    open.kill();
    open.waitForFinished(5000);
    EXPECT_FALSE(listener->Output().contains("received")) << listener->Output().toStdString();
  }
}

class ChannelServer : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fixtures::ShowAt(main.get(), QRect(900, 100, 684, 464));
    channel = new TInstanceServer(main.get());  // the window owns it
  }
  // Listens in the given temporary folder, as the program would with it.
  void ListenIn(const QString& base) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(base));
    ASSERT_TRUE(channel->Listen());
    path = InstanceChannelPath();
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", tmp);
  }
  TInstanceServer* channel = nullptr;
  QString path;
};

// Even let through the folder, another user gets no answer and changes nothing.
TEST_F(ChannelServer, AnotherUserKnockingGetsNothing) {
  ASSERT_TRUE(IntruderExists()) << kNoIntruder;
  SharedTemp temp;
  ListenIn(temp.Path());
  ::chmod(QFile::encodeName(OurFolder(temp.Path())).constData(), 0755);
  ::chmod(QFile::encodeName(path).constData(), 0777);
  const int tabs = main->PageControl1->count();
  Peer knock(temp.Peer(), {"knock", path}, true);
  EXPECT_EQ(knock.Said("answered"), 0) << knock.Output().toStdString();
  testx::Pump(200);
  EXPECT_TRUE(main->isVisible());
  EXPECT_EQ(main->PageControl1->count(), tabs);
}

// A client of our own that never ends its line is cut off; one that holds a
// thousand connections keeps only a few and those for a while, and the
// command line still reaches this main window meanwhile.
TEST_F(ChannelServer, BoundsLinesConnectionsAndIdleTime) {
  SharedTemp temp;
  ListenIn(temp.Path());
  {
    Peer line(CHANNEL_PEER, {"longline", path, QString::number(64 << 20)}, false);
    EXPECT_EQ(line.Said("closed"), 1) << line.Output().toStdString();
    EXPECT_LT(line.Said("written"), 8 << 20);
  }
  Peer flood(CHANNEL_PEER, {"flood", path, "1000", "60"}, false);
  ASSERT_GT(flood.Said("connected"), 0) << flood.Output().toStdString();
  EXPECT_LE(channel->Connections(), TInstanceServer::kMaxConnections);
  PatternWindow pattern(8);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const TRect area = TRect::FromSize(320, 220, 60, 40);
  const QImage expected = Reference(area);
  const int tabs = main->PageControl1->count();
  const TRun r = RunProgram({"--capture", "region", Rect(area), "--open"}, temp.Environment());
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ASSERT_EQ(main->PageControl1->count(), tabs + 1) << "no second main window";
  EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), expected);
  // Quiet connections are closed: none of the thousand is left.
  EXPECT_EQ(flood.Said("open", 60000), 0) << flood.Output().toStdString();
  EXPECT_EQ(channel->Connections(), 0);
}

// What clients make the window hold, each and all together, is about one
// picture of the largest size: an announcement past that is refused at once,
// before a byte of it is read, and a picture that fits still opens meanwhile.
TEST_F(ChannelServer, BoundsWhatClientsMakeItHold) {
  SharedTemp temp;
  ListenIn(temp.Path());
  PatternWindow pattern(12);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const qint64 most = TInstanceServer::kMaxHeldBytes, half = most / 2 + 1;
  constexpr long kSent = 8 << 20;  // more than the sockets keep: once sent, the window has read it
  struct Case {
    const char* name;
    QStringList announced;  // SIZE:SENT for each connection, one after the other
  };
  const Case cases[] = {
      {"more than a picture", {QString("%1:0").arg(most + 1)}},
      {"two that together are more", {QString("%1:%2").arg(half).arg(kSent), QString("%1:0").arg(half)}},
  };
  const TRect area = TRect::FromSize(320, 220, 60, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer(CHANNEL_PEER, QStringList{"announce", path} + c.announced, false);
    const int last = int(c.announced.size());
    ASSERT_EQ(peer.Said(QString("refused%1").arg(last)), 1) << peer.Output().toStdString();
    for (int i = 1; i < last; ++i) {
      EXPECT_EQ(peer.Said(QString("sent%1").arg(i)), kSent);
      EXPECT_EQ(peer.Said(QString("refused%1").arg(i)), 0);
    }
    ASSERT_EQ(peer.Said("holding"), last);
    const int tabs = main->PageControl1->count();
    const TRun r = RunProgram({"--capture", "region", Rect(area), "--open"}, temp.Environment());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_EQ(main->PageControl1->count(), tabs + 1);
    EXPECT_EQ(main->ActivePage()->Tag->Picture().Bitmap().Image(), Reference(area));
  }
}

// What comes over the channel while the user is in the middle of a command
// waits for it: the command keeps its tab, the picture gets one of its own.
TEST_F(ChannelServer, RequestsWaitForTheUsersCommand) {
  SharedTemp temp;
  ListenIn(temp.Path());
  PatternWindow pattern(9);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const QString sent = temp.Path() + "/sent.png";
  QProcess cli;
  cli.setProcessEnvironment(temp.Environment());
  // Starts the command line once the user's dialog is up, and lets the
  // dialog go on only when the command line has ended.
  const auto sendWhileUp = [&](ModalScript::Step finish) {
    return std::vector<ModalScript::Step>{
        [&](QWidget*) {
          cli.start(LUMEDA_PROGRAM, {"--capture", "region", "320,220,50,40", "-o", sent, "--open"});
          return true;
        },
        [&cli, finish](QWidget* modal) { return cli.state() == QProcess::NotRunning && finish(modal); }};
  };
  const auto picture = [this](int tab) { return main->Page(tab)->Tag->Picture().Bitmap().Image(); };

  // The area overlay: the dragged area goes to the capture's own tab.
  {
    const int tabs = main->PageControl1->count();
    ModalScript script;
    for (auto& step : sendWhileUp([](QWidget*) {
           testx::Shell(
               "xdotool mousemove --sync 100 100 mousedown 1 mousemove --sync 150 130 "
               "mousemove --sync 200 160 mouseup 1");
           return true;
         }))
      script.then(step);
    main->CaptureArea1->trigger();
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(fixtures::WaitFor([&] { return main->PageControl1->count() == tabs + 2; }));
    ASSERT_EQ(main->PageControl1->count(), tabs + 2);
    EXPECT_EQ(picture(tabs).size(), QSize(100, 60)) << "the area's tab";
    EXPECT_EQ(picture(tabs + 1), Rgb32(QImage(sent))) << "the command line's tab";
  }
  // Save's folder prompt: the tab the user saves is the one that was active.
  {
    QTemporaryDir chosen;
    main->PageControl1->setCurrentIndex(0);
    const QImage saving = picture(0);
    const int tabs = main->PageControl1->count();
    ModalScript script;
    for (auto& step : sendWhileUp(ModalScript::ChooseInFileDialog(chosen.path()))) script.then(step);
    main->FileSave1->trigger();
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(chosen.filePath("IMG_0.jpg")).size(), saving.size());
    EXPECT_TRUE(fixtures::WaitFor([&] { return main->PageControl1->count() == tabs + 1; }));
    ASSERT_EQ(main->PageControl1->count(), tabs + 1);
    EXPECT_EQ(picture(tabs), Rgb32(QImage(sent)));
  }
}

// The keeper says it is ready through a pipe: a link planted where a
// readiness file would go is never written through.
TEST(ClipboardKeeper, WritesThroughNoPlantedLink) {
  SharedTemp temp;
  const QString victim = temp.Path() + "/victim";
  {
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precioso");
  }
  PatternWindow pattern(10);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const TRect area = TRect::FromSize(320, 220, 30, 20);
  const QImage expected = Reference(area);
  QProcess cli;
  cli.setProcessEnvironment(temp.Environment());
  cli.start(LUMEDA_PROGRAM, {"--capture", "region", Rect(area), "--clipboard"});
  // Watches the processes as another user could, and plants a link beside
  // the keeper's picture as soon as it shows.
  bool planted = false;
  fixtures::WaitFor(
      [&] {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
          QFile cmdline("/proc/" + pid + "/cmdline");
          if (!cmdline.open(QIODevice::ReadOnly)) continue;
          const QList<QByteArray> args = cmdline.readAll().split('\0');
          if (!args.contains("--serve-clipboard")) continue;
          for (const QByteArray& arg : args)
            if (arg.endsWith(".png")) planted |= QFile::link(victim, QFile::decodeName(arg) + ".ready");
        }
        return cli.state() == QProcess::NotRunning;
      },
      20000);
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  EXPECT_TRUE(planted);
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "precioso");
  ExpectKeptOnClipboardUntilTaken(expected);
}

// A picture the main window copied stays on the clipboard after it exits,
// until another program takes the clipboard.
TEST(ClipboardKeeper, KeepsTheMainWindowsPictureAfterItExits) {
  SharedTemp temp;
  PatternWindow pattern(11);
  fixtures::ShowAt(&pattern, QRect(300, 200, 400, 300));
  const TRect area = TRect::FromSize(330, 230, 40, 30);
  const QImage expected = Reference(area);
  // With no main window running, this one becomes it, the picture in a tab.
  QProcess program;
  program.setProcessEnvironment(temp.Environment());
  program.start(LUMEDA_PROGRAM, {"--capture", "region", Rect(area), "--open"});
  QString window;
  ASSERT_TRUE(fixtures::WaitFor(
      [&] {
        window =
            testx::ShellOutput(
                QStringLiteral("xdotool search --onlyvisible --pid %1 | head -n1").arg(program.processId()))
                .trimmed();
        return !window.isEmpty();
      },
      20000));
  const auto offered = [] {
    return testx::ShellOutput("xclip -selection clipboard -t TARGETS -o 2>/dev/null").contains("image/png");
  };
  testx::Shell("echo outro | xclip -selection clipboard -i");
  ASSERT_TRUE(fixtures::WaitFor([&] { return !offered(); }));
  testx::Shell(QStringLiteral("xdotool windowactivate --sync %1 key ctrl+c").arg(window));
  ASSERT_TRUE(fixtures::WaitFor(offered, 10000)) << "copied";
  testx::Shell(QStringLiteral("xdotool windowactivate --sync %1 key Escape").arg(window));
  ASSERT_TRUE(fixtures::WaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000));
  ASSERT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  ExpectKeptOnClipboardUntilTaken(expected);
}
