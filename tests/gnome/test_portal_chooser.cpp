// The program as a whole under GNOME Shell (scripts/gnome-bed): the desktop,
// all monitors and regions through the portal without asking, pixel for
// pixel against a full-screen window of known pixels; "Janela" and "Objecto"
// through GNOME's chooser, driven as a user would (the pointer through
// Mutter's remote desktop, the buttons through the accessibility bus), the
// window's pixels found whole inside what GNOME gives; cancel in the chooser
// cancels; what GNOME offers nothing for is refused, saying so.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <optional>

#include "support/CaptureFixtures.h"
#include "support/KnownWindow.h"
#include "support/ProgramRun.h"

namespace {

// An accessible object: its bus name and path.
struct TRef {
  QString Service;
  QDBusObjectPath Path;
};

}  // namespace

Q_DECLARE_METATYPE(TRef)

QDBusArgument& operator<<(QDBusArgument& a, const TRef& r) {
  a.beginStructure();
  a << r.Service << r.Path;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, TRef& r) {
  a.beginStructure();
  a >> r.Service >> r.Path;
  a.endStructure();
  return a;
}

namespace {

using fixtures::WaitFor;
using TRun = fixtures::TProgramRun;

using fixtures::Pattern;
using fixtures::TKnownWindow;

using fixtures::Find;

// The accessibility bus, where GNOME's chooser (a GTK program) shows its controls.
class TAccessibility {
 public:
  TAccessibility() {
    qDBusRegisterMetaType<TRef>();
    qDBusRegisterMetaType<QList<TRef>>();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    address_ = reply.arguments().value(0).toString();
  }
  ~TAccessibility() { QDBusConnection::disconnectFromBus("lumeda-a11y"); }
  bool Connected() { return !address_.isEmpty() && Bus().isConnected(); }

  // The control of that role and name the program of that name shows.
  std::optional<TRef> Find(const QString& program, const QString& role, const QString& name) {
    for (const TRef& app :
         Children({"org.a11y.atspi.Registry", QDBusObjectPath("/org/a11y/atspi/accessible/root")})) {
      if (Property(app, "Name") != program) continue;
      QList<TRef> todo = Children(app);
      while (!todo.isEmpty()) {
        const TRef r = todo.takeFirst();
        if (!Has(r, kVisible)) continue;
        // A stack keeps the pages it does not show, laid out empty.
        if (Property(r, "Name") == name &&
            Call(r, "org.a11y.atspi.Accessible", "GetRoleName").value(0) == role && !Extents(r).isEmpty())
          return r;
        todo += Children(r);
      }
    }
    return std::nullopt;
  }

  bool Click(const TRef& r) { return Call(r, "org.a11y.atspi.Action", "DoAction", {0}).value(0).toBool(); }
  bool Checked(const TRef& r) { return Has(r, kChecked); }
  // In its window's coordinates.
  QRect Extents(const TRef& r) {
    const QVariant v = Call(r, "org.a11y.atspi.Component", "GetExtents", {1u}).value(0);
    int x = 0, y = 0, w = 0, h = 0;
    const QDBusArgument a = v.value<QDBusArgument>();
    a.beginStructure();
    a >> x >> y >> w >> h;
    a.endStructure();
    return {x, y, w, h};
  }

 private:
  static constexpr int kChecked = 4;
  static constexpr int kVisible = 30;

  QDBusConnection Bus() { return QDBusConnection::connectToBus(address_, "lumeda-a11y"); }
  QVariantList Call(const TRef& r, const char* interface, const char* method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(r.Service, r.Path.path(), interface, method);
    m.setArguments(args);
    return Bus().call(m, QDBus::Block, 5000).arguments();
  }
  QString Property(const TRef& r, const char* name) {
    return Call(r, "org.freedesktop.DBus.Properties", "Get", {"org.a11y.atspi.Accessible", name})
        .value(0)
        .value<QDBusVariant>()
        .variant()
        .toString();
  }
  QList<TRef> Children(const TRef& r) {
    QList<TRef> out;
    const QVariant v = Call(r, "org.a11y.atspi.Accessible", "GetChildren").value(0);
    if (v.canConvert<QDBusArgument>()) v.value<QDBusArgument>() >> out;
    return out;
  }
  bool Has(const TRef& r, int state) {
    const QVariant v = Call(r, "org.a11y.atspi.Accessible", "GetState").value(0);
    QList<uint> bits;
    if (v.canConvert<QDBusArgument>()) v.value<QDBusArgument>() >> bits;
    return bits.size() > state / 32 && (bits[state / 32] >> (state % 32) & 1u);
  }

  QString address_;
};

// The pointer, moved and clicked through Mutter's remote desktop.
class TRemotePointer {
 public:
  TRemotePointer() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                       "org.gnome.Mutter.RemoteDesktop", "CreateSession"));
    session_ = reply.arguments().value(0).value<QDBusObjectPath>().path();
    started_ = !session_.isEmpty() && Call("Start").type() == QDBusMessage::ReplyMessage;
  }
  ~TRemotePointer() {
    if (started_) Call("Stop");
  }
  bool Started() const { return started_; }

  // Bottom-right, away from the top-left corner that opens the overview;
  // relative moves stop at the monitor's edge.
  bool Park() {
    at_ = {kMonitor.width() - 1, kMonitor.height() - 1};
    return Move(QPointF(2 * kMonitor.width(), 2 * kMonitor.height()));
  }
  bool ClickAt(QPoint p) {
    const QPoint by = p - at_;
    if (!Move(QPointF(by))) return false;
    at_ = p;
    return Call("NotifyPointerButton", {kLeftButton, true}).type() == QDBusMessage::ReplyMessage &&
           Call("NotifyPointerButton", {kLeftButton, false}).type() == QDBusMessage::ReplyMessage;
  }

  static constexpr QSize kMonitor{1280, 800};

 private:
  static constexpr int kLeftButton = 0x110;  // BTN_LEFT

  bool Move(QPointF by) {
    return Call("NotifyPointerMotionRelative", {by.x(), by.y()}).type() == QDBusMessage::ReplyMessage;
  }
  QDBusMessage Call(const char* method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.gnome.Mutter.RemoteDesktop", session_,
                                                    "org.gnome.Mutter.RemoteDesktop.Session", method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
  }

  QString session_;
  bool started_ = false;
  QPoint at_;
};

constexpr char kChooser[] = "xdg-desktop-portal-gnome";
// GNOME's top bar: dialogs are centred in the space below it.
constexpr int kTopBarHeight = 32;

class GnomeCapture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QSize size =
        QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio();
    screen_ = new QImage(Pattern(size));
    window_ = new TKnownWindow;
  }
  static void TearDownTestSuite() {
    delete window_;
    delete screen_;
  }

  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(pointer_.Started()) << "no remote desktop session";
    ASSERT_TRUE(pointer_.Park());
    ASSERT_TRUE(a11y_.Connected()) << "no accessibility bus";
  }

  // Our window full screen, or at a size of its own; true once GNOME shows it so.
  bool Show(bool fullScreen) {
    if (fullScreen) {
      window_->showFullScreen();
    } else {
      window_->showNormal();
      window_->resize(kWindowSize);
    }
    const QSize want = fullScreen ? screen_->size() : kWindowSize;
    if (!WaitFor(
            [&] {
              return window_->Painted && window_->windowHandle()->isExposed() && window_->size() == want;
            },
            10000))
      return false;
    window_->activateWindow();
    return WaitFor([&] { return window_->isActiveWindow(); }, 10000);
  }

  QStringList Args(const QStringList& mode) {
    return QStringList{"--capture"} + mode + QStringList{"-o", File()};
  }
  QString File() const { return dir_.filePath("shot.png"); }

  // The program's picture of a capture that asks nobody, null when it failed.
  QImage Capture(const QStringList& mode) {
    QFile::remove(File());
    QProcess p;
    p.start(LUMEDA_PROGRAM, Args(mode));
    last_ = p.waitForStarted(10000) ? fixtures::FinishProgram(p) : TRun{};
    if (last_.status != 0) return {};
    return fixtures::Rgb32(QImage(File()));
  }

  // A control of the chooser once it shows.
  std::optional<TRef> Chooser(const QString& role, const QString& name) {
    std::optional<TRef> found;
    WaitFor([&] { return (found = a11y_.Find(kChooser, role, name)).has_value(); }, 20000);
    return found;
  }

  // The chooser's first page as the user leaves it: "Grab the current window"
  // clicked with the pointer (it offers no action), then "Take Screenshot".
  void ChooseTheCurrentWindow() {
    const auto take = Chooser("button", "Take _Screenshot Take Screenshot");
    ASSERT_TRUE(take) << "the chooser did not show";
    const auto current = Chooser("checkbox", "Grab the current _window");
    const auto dialog = Chooser("window", "Screenshot");
    ASSERT_TRUE(current && dialog);
    const QRect box = a11y_.Extents(*current);
    const QSize size = a11y_.Extents(*dialog).size();
    const QPoint origin(
        (TRemotePointer::kMonitor.width() - size.width()) / 2,
        kTopBarHeight + (TRemotePointer::kMonitor.height() - kTopBarHeight - size.height()) / 2);
    ASSERT_TRUE(pointer_.ClickAt(origin + box.topLeft() + QPoint(box.height() / 2, box.height() / 2)));
    ASSERT_TRUE(WaitFor([&] { return a11y_.Checked(*current); }, 5000)) << "the click missed the choice";
    ASSERT_TRUE(a11y_.Click(*take));
  }

  static constexpr QSize kWindowSize{360, 240};
  static TKnownWindow* window_;
  static QImage* screen_;
  QTemporaryDir dir_;
  TRun last_;
  TRemotePointer pointer_;
  TAccessibility a11y_;
};

TKnownWindow* GnomeCapture::window_ = nullptr;
QImage* GnomeCapture::screen_ = nullptr;

TEST_F(GnomeCapture, ScreenModesGiveTheScreensOwnPixelsWithoutAsking) {
  ASSERT_TRUE(Show(true)) << "our window did not come up full screen";
  // GNOME shows a new window from its next frame on: wait until a capture sees it.
  ASSERT_TRUE(WaitFor([&] { return Capture({"desktop"}) == *screen_; }, 20000))
      << "GNOME never showed our window: " << last_.err.toStdString();
  const struct {
    QStringList mode;
    QRect part;
  } cases[] = {
      {{"desktop"}, screen_->rect()},
      {{"all"}, screen_->rect()},
      {{"region", "100,50,300,200"}, {100, 50, 300, 200}},
      {{"monitor-region", "7,9,64,48"}, {7, 9, 64, 48}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.join(' ').toStdString());
    const QImage shot = Capture(c.mode);
    ASSERT_EQ(last_.status, 0) << last_.err.toStdString();
    EXPECT_EQ(shot, screen_->copy(c.part));
  }
}

TEST_F(GnomeCapture, WindowModesGiveTheWindowChosenInGnomesChooser) {
  ASSERT_TRUE(Show(false)) << "our window did not come up";
  const QImage own = screen_->copy(QRect(QPoint(0, 0), kWindowSize));
  for (const char* mode : {"window", "object"}) {
    SCOPED_TRACE(mode);
    QFile::remove(File());
    QProcess p;
    p.start(LUMEDA_PROGRAM, Args({mode}));
    ASSERT_TRUE(p.waitForStarted(10000));
    ChooseTheCurrentWindow();
    const auto share = Chooser("button", "_Share Share");
    ASSERT_TRUE(share) << "no preview to share";
    ASSERT_TRUE(a11y_.Click(*share));
    last_ = fixtures::FinishProgram(p);
    ASSERT_EQ(last_.status, 0) << last_.err.toStdString();
    const QImage shot = fixtures::Rgb32(QImage(File()));
    // GNOME gives the window with its shadow: the window's own pixels lie whole inside.
    EXPECT_GE(shot.width(), own.width());
    EXPECT_LT(shot.width(), TRemotePointer::kMonitor.width());
    EXPECT_TRUE(Find(shot, own).has_value()) << "our window is not in the picture";
  }
}

TEST_F(GnomeCapture, CancelInTheChooserCancelsTheCapture) {
  ASSERT_TRUE(Show(false)) << "our window did not come up";
  QFile::remove(File());
  QProcess p;
  p.start(LUMEDA_PROGRAM, Args({"window"}));
  ASSERT_TRUE(p.waitForStarted(10000));
  const auto cancel = Chooser("button", "_Cancel Cancel");
  ASSERT_TRUE(cancel) << "the chooser did not show";
  ASSERT_TRUE(a11y_.Click(*cancel));
  last_ = fixtures::FinishProgram(p);
  EXPECT_EQ(last_.status, 1) << last_.err.toStdString();
  EXPECT_FALSE(QFile::exists(File()));
}

TEST_F(GnomeCapture, ModesGnomeOffersNothingForSaySoAndWhy) {
  for (const QStringList& args :
       {QStringList{"--capture", "pick"}, QStringList{"--capture", "handle", "1", "-o", File()}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    QProcess p;
    p.start(LUMEDA_PROGRAM, args);
    ASSERT_TRUE(p.waitForStarted(10000));
    const TRun r = fixtures::FinishProgram(p);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("sessão Wayland do GNOME")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("nem os seus números")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(File()));
  }
}

}  // namespace
