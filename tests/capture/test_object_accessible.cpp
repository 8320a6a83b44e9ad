// Object capture of controls inside GTK and Qt programs through the
// accessibility bus that scripts/test starts, and its fallbacks to the whole
// window: a program without the bridge, a scaled program, a stopped program,
// no bus at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "capture/CaptureMonitor.h"
#include "capture/CaptureTheObject.h"
#include "capture/ScreenCapture.h"
#include "platform/Accessibility.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/AccessibleFixtures.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"
#include "support/XInput.h"
#include "support/XServer.h"

using fixtures::Reference;

inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

namespace {
void NoWait(int) {}

QPoint Center(const TRect& r) { return {r.Left + r.Width() / 2, r.Top + r.Height() / 2}; }
TRect Offset(const TRect& client, const QRect& r) {
  return TRect::FromSize(client.Left + r.x(), client.Top + r.y(), r.width(), r.height());
}

// A program in a process of its own, with its own additions to (and removals
// from) the environment; found on the screen by its process id.
class Program {
 public:
  Program(const QString& program, const QStringList& args, const QStringList& set,
          const QStringList& unset = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& s : set) env.insert(s.section('=', 0, 0), s.section('=', 1));
    for (const QString& s : unset) env.remove(s);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, args);
    if (!process_.waitForStarted(10000)) return;
    Window = testx::ShellOutput(
                 QStringLiteral("timeout 20 xdotool search --sync --onlyvisible --pid %1 | head -n1")
                     .arg(process_.processId()))
                 .trimmed()
                 .toULong();
    if (!Window) return;
    fixtures::WaitFor([&] { return platform::WaitUntilViewable(Window, 0); });
    fixtures::WaitFor([&] { return platform::FrameWindow(Window) != Window; }, 2000);
    testx::Pump(300);
  }
  ~Program() {
    Continue();
    process_.kill();
    process_.waitForFinished(3000);
  }
  qint64 Pid() const { return process_.processId(); }
  void Stop() { ::kill(pid_t(Pid()), SIGSTOP); }
  void Continue() { ::kill(pid_t(Pid()), SIGCONT); }
  TRect Client() const { return platform::ClientRect(Window); }
  TRect Frame() const { return platform::WindowRect(Window); }

  platform::WindowHandle Window = 0;

 private:
  QProcess process_;
};

const QStringList kQtBridge{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1"};

std::unique_ptr<Program> QtFixture(const QStringList& env = kQtBridge) {
  return std::make_unique<Program>(A11Y_FIXTURE_QT, QStringList{"400", "300"}, env);
}
// GTK 3: a question with two buttons, "Sim" and "Nao".
std::unique_ptr<Program> GtkDialog(const QStringList& env = {}) {
  return std::make_unique<Program>(
      "zenity", QStringList{"--question", "--text=Guardar?", "--ok-label=Sim", "--cancel-label=Nao"}, env);
}

// The control with that role and name, found by walking the program's whole
// tree on the bus (not the lookup under test, which asks for the child at a
// point), in screen coordinates.
std::optional<TRect> FindOnBus(qint64 pid, const QString& role, const QString& name) {
  QDBusConnection bus = QDBusConnection::connectToBus(
      QDBusConnection::sessionBus()
          .call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"))
          .arguments()
          .value(0)
          .toString(),
      "test-walk");
  auto call = [&](const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QList<QVariant>& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return bus.call(m).arguments().value(0);
  };
  using Ref = std::pair<QString, QString>;
  auto children = [&](const Ref& of) {
    std::vector<Ref> out;
    const QDBusArgument a =
        call(of.first, of.second, "org.a11y.atspi.Accessible", "GetChildren").value<QDBusArgument>();
    a.beginArray();
    while (!a.atEnd()) {
      QString service;
      QDBusObjectPath path;
      a.beginStructure();
      a >> service >> path;
      a.endStructure();
      out.emplace_back(service, path.path());
    }
    a.endArray();
    return out;
  };
  std::function<std::optional<TRect>(const Ref&, int)> walk = [&](const Ref& at,
                                                                  int depth) -> std::optional<TRect> {
    const QString r = call(at.first, at.second, "org.a11y.atspi.Accessible", "GetRoleName").toString();
    const QString n = call(at.first, at.second, "org.freedesktop.DBus.Properties", "Get",
                           {"org.a11y.atspi.Accessible", "Name"})
                          .value<QDBusVariant>()
                          .variant()
                          .toString();
    if (r == role && n == name) {
      const QDBusArgument e =
          call(at.first, at.second, "org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(0u)})
              .value<QDBusArgument>();
      int x, y, w, h;
      e.beginStructure();
      e >> x >> y >> w >> h;
      e.endStructure();
      const TPoint o = platform::FromQtGlobal(QPoint(0, 0));
      return TRect::FromSize(x + o.X, y + o.Y, w, h);
    }
    if (depth > 20) return std::nullopt;
    for (const Ref& c : children(at))
      if (auto found = walk(c, depth + 1)) return found;
    return std::nullopt;
  };
  for (const Ref& app : children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
    const QVariant owner =
        bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetConnectionUnixProcessID")
                 << app.first)
            .arguments()
            .value(0);
    if (owner.toLongLong() == pid) return walk(app, 0);
  }
  return std::nullopt;
}

// The lookup under test for a point in a program's window.
bool LookUp(const Program& program, QPoint p, platform::AccessibleControl* out, QString* error) {
  platform::AccessibleWindow w;
  if (!platform::DescribeAccessibleWindow(platform::TopLevelWindow(program.Window), &w, error)) return false;
  return platform::AccessibleControlAt(w, {p.x(), p.y()}, out, error);
}

// Waits until the program's bridge answers for p (it registers a moment after its window shows).
bool WaitForBridge(const Program& program, QPoint p) {
  return fixtures::WaitFor(
      [&] {
        platform::AccessibleControl c;
        return LookUp(program, p, &c, nullptr);
      },
      10000);
}

// The Qt fixture once its bridge answers, and its "Guardar" button; nullptr when it never gets there.
std::unique_ptr<Program> ReadyQtFixture(TRect* save) {
  auto qt = QtFixture();
  if (!qt->Window) return nullptr;
  *save = Offset(qt->Client(), fixtures::kQtSaveButton);
  if (!WaitForBridge(*qt, Center(*save))) return nullptr;
  return qt;
}

class ObjectAccessible : public ::testing::Test {
 protected:
  void SetUp() override {
    CaptureWaitHook = NoWait;
    ASSERT_FALSE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty())
        << "run under scripts/test, which starts the accessibility bus";
    capture.SetDelay(0);
    capture.SetAuto(false);
  }
  void TearDown() override {
    CaptureWaitHook = nullptr;
    testx::ResetMonitors();
  }

  // CaptureObject (or the window picker) with a click at p once the overlay
  // highlights `expected` (or gives up waiting); the highlight just before the
  // click, and whether its frame showed on the screen.
  struct Clicked {
    TRect highlight;
    bool frameShown = false;
  };
  Clicked ClickOverlay(QPoint p, const TRect& expected, const std::function<void()>& run) {
    Clicked out;
    ModalScript driver{ModalScript::WhenShown([&](QWidget* overlay) {
      auto* form = static_cast<TCaptureObjectForm*>(overlay);
      const QPoint root = platform::ToQtGlobal(TPoint{p.x(), p.y()});
      xin::MoveTo(root.x(), root.y());
      fixtures::WaitFor([&] { return form->Highlight() == expected; }, 5000);
      out.highlight = form->Highlight();
      out.frameShown = fixtures::WaitFor([&] { return TopEdgeShown(out.highlight); }, 3000);
      xin::Button(1, true);
      xin::Button(1, false);
    })};
    run();
    return out;
  }
  // A click at p captures exactly `rect`: its place in ObjectR*, its pixels
  // as they were on the screen before.
  void ExpectClickCaptures(QPoint p, const TRect& rect, Clicked* clicked = nullptr) {
    const QImage expected = Reference(rect);
    std::unique_ptr<TBitmap> result;
    const Clicked c = ClickOverlay(p, rect, [&] { result = capture.CaptureObject(); });
    if (clicked) *clicked = c;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Captured(), rect);
    EXPECT_TRUE(result->Image() == expected);
  }
  // The highlight's top edge is on the screen, dashed as the selection frame, just outside r.
  static bool TopEdgeShown(const TRect& r) {
    uint8_t mask = 0;
    const auto walk = WalkSelectionFrame(r.Left - 1, r.Top - 1, r.Right, r.Bottom, 128, mask, qRgb(0, 0, 0));
    const QImage shown = Reference({r.Left - 1, r.Top - 1, r.Right, r.Top});
    for (int i = 0; i < shown.width(); ++i)
      if (shown.pixel(i, 0) != walk[size_t(i)].Color) return false;
    return true;
  }
  TRect Captured() const {
    return TRect::FromSize(capture.ObjectRLeft(), capture.ObjectRTop(), capture.ObjectRWidth(),
                           capture.ObjectRHeight());
  }

  TScreenCapture capture;
};
}  // namespace

TEST_F(ObjectAccessible, TheLookupGivesTheDeepestControlOfAQtProgram) {
  TRect save;
  const auto qt = ReadyQtFixture(&save);
  ASSERT_NE(qt, nullptr);
  const TRect client = qt->Client(), list = Offset(client, fixtures::kQtList);
  struct Case {
    QPoint at;
    QString role, name;
    std::optional<TRect> rect;  // exact where the fixture fixes it
  };
  const Case cases[] = {
      {Center(save), "push button", "Guardar", save},
      {Center(Offset(client, fixtures::kQtCancelButton)), "push button", "Cancelar",
       Offset(client, fixtures::kQtCancelButton)},
      {Center(Offset(client, fixtures::kQtLineEdit)), "text", "", Offset(client, fixtures::kQtLineEdit)},
      {QPoint(list.Left + 10, list.Top + 5), "list item", "um", std::nullopt},
  };
  for (const Case& c : cases) {
    platform::AccessibleControl control;
    QString error;
    ASSERT_TRUE(LookUp(*qt, c.at, &control, &error)) << c.name.toStdString() << ": " << error.toStdString();
    EXPECT_EQ(control.Role, c.role);
    EXPECT_EQ(control.Name, c.name);
    if (c.rect) {
      EXPECT_EQ(control.Rect, *c.rect) << c.name.toStdString();
    }
    EXPECT_TRUE(control.Rect.Contains({c.at.x(), c.at.y()}));
    EXPECT_EQ(control.Rect.Intersected(list), c.rect ? TRect{} : control.Rect)
        << "a list item lies in its list";
  }
  // Between the controls there is only the window: nothing to trust finer than it.
  platform::AccessibleControl control;
  QString error;
  EXPECT_FALSE(LookUp(*qt, QPoint(client.Left + 5, client.Top + 5), &control, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ObjectAccessible, ClickingAButtonCapturesExactlyTheButton) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Program>()> start;
    QString role, name;
    std::function<TRect(const Program&)> independent;  // its place, not from the lookup under test
  };
  const Case cases[] = {
      {"Qt", [] { return QtFixture(); }, "push button", "Guardar",
       [](const Program& p) { return Offset(p.Client(), fixtures::kQtSaveButton); }},
      {"GTK 3", [] { return GtkDialog(); }, "push button", "Sim",
       [](const Program& p) { return FindOnBus(p.Pid(), "push button", "Sim").value_or(TRect{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto program = c.start();
    ASSERT_NE(program->Window, 0u);
    ASSERT_TRUE(fixtures::WaitFor([&] { return !c.independent(*program).IsEmpty(); }, 10000));
    const TRect button = c.independent(*program);
    ASSERT_TRUE(program->Client().Contains({button.Left, button.Top}));
    ASSERT_LT(button.Width(), program->Client().Width());
    ASSERT_TRUE(WaitForBridge(*program, Center(button)));
    Clicked clicked;
    ExpectClickCaptures(Center(button), button, &clicked);  // exactly the button, without the frame
    EXPECT_EQ(clicked.highlight, button) << "the overlay framed what the click captures";
    EXPECT_TRUE(clicked.frameShown);
  }
}

TEST_F(ObjectAccessible, OnAMonitorLeftOfThePrimary) {
  // The bus speaks root coordinates; ours start at the primary's corner, here 1920 to the right.
  testx::SetMonitors({{"A", QRect(0, 0, 1920, 1080)}, {"*B", QRect(1920, 0, 1280, 1024)}});
  const auto monitors = platform::Monitors();
  const int left = monitors[0].Left < 0 ? 0 : 1;
  TRect save;
  const auto qt = ReadyQtFixture(&save);
  ASSERT_NE(qt, nullptr);
  ASSERT_LT(save.Left, 0);
  platform::AccessibleControl control;
  ASSERT_TRUE(LookUp(*qt, Center(save), &control, nullptr));
  EXPECT_EQ(control.Rect, save);
  capture.SetMonitorNum(left);
  ExpectClickCaptures(Center(save), save);
}

TEST_F(ObjectAccessible, TheWindowPickerFramesWindowsNotControls) {
  TRect save;
  const auto qt = ReadyQtFixture(&save);
  ASSERT_NE(qt, nullptr);
  platform::WindowHandle picked = 0;
  const Clicked clicked =
      ClickOverlay(Center(save), qt->Frame(), [&] { picked = capture.LetUserPicksWindowHandle(); });
  EXPECT_EQ(picked, qt->Window);
  EXPECT_EQ(clicked.highlight, qt->Frame());
  EXPECT_TRUE(clicked.frameShown);
}

TEST_F(ObjectAccessible, WithoutATrustedControlTheWholeWindow) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Program>()> start;
    int scale;  // the Qt fixture's controls are where its scale puts them
    const char* why;
  };
  const Case cases[] = {
      {"Qt without the bridge", [] { return QtFixture({}); }, 1, "não está no barramento"},
      {"GTK 3 without the bridge", [] { return GtkDialog({"NO_AT_BRIDGE=1"}); }, 0, "não está no barramento"},
      {"Qt scaled: logical pixels on the bus",
       [] { return QtFixture(kQtBridge + QStringList{"QT_SCALE_FACTOR=2"}); }, 2, "não indica a janela"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto program = c.start();
    ASSERT_NE(program->Window, 0u);
    const TRect client = program->Client(), frame = program->Frame();
    // A button's place: the Qt fixture's (scaled), or the right half of the dialog's button row.
    const QPoint save = fixtures::kQtSaveButton.center();
    const QPoint at = c.scale ? QPoint(client.Left + c.scale * save.x(), client.Top + c.scale * save.y())
                              : QPoint(client.Left + client.Width() * 3 / 4, client.Bottom - 20);
    // A bridge takes a moment to register: wait for the reason, not for a time.
    platform::AccessibleControl control;
    QString error;
    EXPECT_TRUE(fixtures::WaitFor(
        [&] { return !LookUp(*program, at, &control, &error) && error.contains(QString::fromUtf8(c.why)); },
        10000))
        << error.toStdString();
    ExpectClickCaptures(at, frame);
  }
}

TEST_F(ObjectAccessible, AStoppedProgramGivesTheWholeWindow) {
  TRect save;
  const auto qt = ReadyQtFixture(&save);
  ASSERT_NE(qt, nullptr);
  const TRect frame = qt->Frame();
  const QImage expected = Reference(frame);
  qt->Stop();
  platform::AccessibleControl control;
  QString error;
  EXPECT_FALSE(LookUp(*qt, Center(save), &control, &error));
  EXPECT_TRUE(error.contains("não respondeu")) << error.toStdString();

  // Sweeping over it: each lookup waits for the timeout, the points meanwhile
  // replace each other, so far fewer lookups than moves; the highlight ends on the window.
  constexpr int kMoves = 20;
  int lookups = 0;
  TRect highlight;
  ModalScript driver{ModalScript::WhenShown([&](QWidget* overlay) {
    auto* form = static_cast<TCaptureObjectForm*>(overlay);
    QString sweep = QStringLiteral("xdotool");  // one burst, as a quick hand
    for (int i = 0; i < kMoves; ++i)
      sweep += QStringLiteral(" mousemove %1 %2").arg(save.Left + 5 + i * 5).arg(save.Top + 10 + i % 3);
    testx::Shell(sweep);
    fixtures::WaitFor([&] { return form->Highlight() == frame; }, 5000);
    lookups = form->HighlightLookups();
    highlight = form->Highlight();
    xin::Button(1, true);
    xin::Button(1, false);
  })};
  const auto result = capture.CaptureObject();
  ASSERT_NE(result, nullptr) << "the capture came back";
  EXPECT_EQ(highlight, frame);
  EXPECT_LT(lookups, kMoves / 2);
  EXPECT_EQ(Captured(), frame);
  EXPECT_TRUE(result->Image() == expected);
  qt->Continue();
  EXPECT_TRUE(WaitForBridge(*qt, Center(save))) << "answers again once it runs";
}

TEST_F(ObjectAccessible, WithoutAnyBusTheProgramCapturesTheWholeWindow) {
  TRect save;
  const auto qt = ReadyQtFixture(&save);
  ASSERT_NE(qt, nullptr);
  const TRect frame = qt->Frame();
  QTemporaryDir dir;
  // The program itself, by the command line, with and without a session bus.
  const struct {
    QStringList unset;
    TRect expected;
  } cases[] = {{{}, save}, {{"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"}, frame}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unset.join(' ').toStdString());
    const QString file = dir.filePath("object.png");
    QFile::remove(file);
    const QImage expected = Reference(c.expected);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& v : c.unset) env.remove(v);
    p.setProcessEnvironment(env);
    p.start(LUMEDA_PROGRAM, {"--capture", "object", "-o", file});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_FALSE(
        testx::ShellOutput("timeout 20 xdotool search --sync --onlyvisible --name '^Capture Object$'")
            .trimmed()
            .isEmpty());
    testx::Pump(300);
    xin::MoveTo(Center(save).x(), Center(save).y());
    xin::Button(1, true);
    xin::Button(1, false);
    // It may have ended while the click was being sent.
    ASSERT_TRUE(fixtures::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QImage(file).convertToFormat(QImage::Format_RGB32) == expected);
  }
}
