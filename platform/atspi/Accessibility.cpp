// The bus half of the accessibility lookup: AT-SPI over Qt's own D-Bus
// module. Not the C library: it waits 15 s on a frozen program and ends the
// process when the bus is missing.
//
// The session bus tells where the accessibility bus is; its registry lists
// the programs; the one whose connection belongs to the window's process is
// asked for its windows, then, level by level, for the child at the point.
#include "platform/Accessibility.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace platform {

namespace {
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kBusConnectionName = QStringLiteral("lumeda-accessibility");
constexpr uint kScreenCoordinates = 0;  // ATSPI_COORD_TYPE_SCREEN
// Deeper than any real widget tree; stops a loop on a tree that reports itself as its own child.
constexpr int kMaxDepth = 64;

// An accessible object: the bus connection serving it and its path.
struct Ref {
  QString Service;
  QString Path;
  bool IsNull() const { return Service.isEmpty() || Path.isEmpty() || Path == kNullPath; }
  friend bool operator==(const Ref&, const Ref&) = default;
};

// Extents as AT-SPI gives them (x, y, width, height), compared in 64 bits:
// hidden GTK children report positions like INT_MIN.
struct Extents {
  qint64 X = 0, Y = 0, W = 0, H = 0;
  bool Contains(qint64 px, qint64 py) const {
    return W > 0 && H > 0 && px >= X && px < X + W && py >= Y && py < Y + H;
  }
};

class Lookup {
 public:
  explicit Lookup(QString* error) : error_(error) { started_.start(); }

  bool Fail(const QString& why) {
    if (error_) *error_ = why;
    return false;
  }
  // True once a call went unanswered: nothing more is asked of that program.
  bool TimedOut() const { return timedOut_; }

  // One call; nullopt (and the reason in *error) when it fails or is not answered in time.
  std::optional<QList<QVariant>> Call(const QDBusConnection& bus, const QString& service, const QString& path,
                                      const QString& interface, const QString& method,
                                      const QList<QVariant>& args = {}) {
    // A slow program answering every call just in time must not hold us long either.
    const int left =
        int(std::min<qint64>(kAccessibleCallTimeoutMs, kAccessibleLookupBudgetMs - started_.elapsed()));
    const auto tooSlow = [this] {
      timedOut_ = true;
      return Fail(QStringLiteral("o programa não respondeu a tempo ao serviço de acessibilidade"));
    };
    if (left <= 0) {
      tooSlow();
      return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, left);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) return reply.arguments();
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
      tooSlow();
    } else {
      Fail(QStringLiteral("o serviço de acessibilidade recusou %1: %2").arg(method, reply.errorMessage()));
    }
    return std::nullopt;
  }

  std::optional<std::vector<Ref>> Children(const QDBusConnection& bus, const Ref& of) {
    const auto reply = Call(bus, of.Service, of.Path, kAccessible, QStringLiteral("GetChildren"));
    if (!reply) return std::nullopt;
    std::vector<Ref> out;
    const QDBusArgument list = reply->at(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) out.push_back(ReadRef(list));
    list.endArray();
    return out;
  }

  std::optional<Extents> ExtentsOf(const QDBusConnection& bus, const Ref& of) {
    const auto reply = Call(bus, of.Service, of.Path, kComponent, QStringLiteral("GetExtents"),
                            {QVariant::fromValue(kScreenCoordinates)});
    if (!reply) return std::nullopt;
    const QDBusArgument box = reply->at(0).value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    box.beginStructure();
    box >> x >> y >> w >> h;
    box.endStructure();
    return Extents{x, y, w, h};
  }

  std::optional<Ref> ChildAtPoint(const QDBusConnection& bus, const Ref& of, qint64 x, qint64 y) {
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return Ref{};
    const auto reply = Call(bus, of.Service, of.Path, kComponent, QStringLiteral("GetAccessibleAtPoint"),
                            {int(x), int(y), QVariant::fromValue(kScreenCoordinates)});
    if (!reply) return std::nullopt;
    const QDBusArgument ref = reply->at(0).value<QDBusArgument>();
    return ReadRef(ref);
  }

  QString Text(const QDBusConnection& bus, const Ref& of, const QString& interface, const QString& method,
               const QList<QVariant>& args = {}) {
    const auto reply = Call(bus, of.Service, of.Path, interface, method, args);
    if (!reply) return {};
    const QVariant v = reply->at(0);
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant().toString() : v.toString();
  }

 private:
  static Ref ReadRef(const QDBusArgument& arg) {
    Ref r;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> r.Service >> path;
    arg.endStructure();
    r.Path = path.path();
    return r;
  }

  QString* error_;
  QElapsedTimer started_;
  bool timedOut_ = false;
};

// The accessibility bus, connected on first use and kept; and the process
// of each program on it (unique bus names are never reused, so this only grows).
QMutex busMutex;
QHash<QString, long long> processOfService;

std::optional<QDBusConnection> AccessibilityBus(Lookup& lookup) {
  QMutexLocker lock(&busMutex);
  QDBusConnection bus(kBusConnectionName);
  if (bus.isConnected()) return bus;
  QDBusConnection::disconnectFromBus(kBusConnectionName);
  processOfService.clear();
  QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
  if (address.isEmpty()) {
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
      lookup.Fail(QStringLiteral("não há barramento de sessão D-Bus"));
      return std::nullopt;
    }
    const auto reply = lookup.Call(session, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                   QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!reply) return std::nullopt;
    address = reply->at(0).toString();
  }
  bus = QDBusConnection::connectToBus(address, kBusConnectionName);
  if (!bus.isConnected()) {
    QDBusConnection::disconnectFromBus(kBusConnectionName);
    lookup.Fail(QStringLiteral("não foi possível ligar ao barramento de acessibilidade %1").arg(address));
    return std::nullopt;
  }
  return bus;
}

long long ProcessOf(const QDBusConnection& bus, const QString& service, Lookup& lookup) {
  {
    QMutexLocker lock(&busMutex);
    const auto it = processOfService.constFind(service);
    if (it != processOfService.constEnd()) return *it;
  }
  const auto reply = lookup.Call(
      bus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), {service});
  if (!reply) return 0;
  const long long pid = reply->at(0).toLongLong();
  QMutexLocker lock(&busMutex);
  processOfService.insert(service, pid);
  return pid;
}

TRect ToScreen(const Extents& e, TPoint origin) {
  return {int(e.X - origin.X), int(e.Y - origin.Y), int(e.X + e.W - origin.X), int(e.Y + e.H - origin.Y)};
}
}  // namespace

bool AccessibleControlAt(const AccessibleWindow& window, TPoint p, AccessibleControl* out, QString* error) {
  Lookup lookup(error);
  if (window.ProcessId == QCoreApplication::applicationPid())
    return lookup.Fail(QStringLiteral("as janelas deste programa não são procuradas pela acessibilidade"));
  const auto bus = AccessibilityBus(lookup);
  if (!bus) return false;

  // The program that owns the window.
  const auto programs = lookup.Children(*bus, {kRegistry, kRootPath});
  if (!programs) return false;
  Ref program;
  for (const Ref& candidate : *programs) {
    if (ProcessOf(*bus, candidate.Service, lookup) == window.ProcessId) {
      program = candidate;
      break;
    }
  }
  if (program.IsNull())
    return lookup.Fail(QStringLiteral("o programa da janela não está no barramento de acessibilidade"));

  // Its window where the window system has it: anything else (a toolkit
  // scaling to logical pixels, another window of the same program) is not to be trusted.
  const auto windows = lookup.Children(*bus, program);
  if (!windows) return false;
  const qint64 px = qint64(p.X) + window.ServiceOrigin.X, py = qint64(p.Y) + window.ServiceOrigin.Y;
  Ref current;
  TRect clip;
  for (const Ref& candidate : *windows) {
    const auto e = lookup.ExtentsOf(*bus, candidate);
    if (!e) {
      if (lookup.TimedOut()) return false;
      continue;
    }
    if (!e->Contains(px, py)) continue;  // also hidden ones far off the screen
    const TRect r = ToScreen(*e, window.ServiceOrigin);
    if (r == window.Frame || r == window.Client) {
      current = candidate;
      clip = r;
      break;
    }
  }
  if (current.IsNull())
    return lookup.Fail(QStringLiteral("o programa não indica a janela onde o sistema de janelas a tem"));

  // Down while the child at the point really holds the point.
  const Ref top = current;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    const auto child = lookup.ChildAtPoint(*bus, current, px, py);
    if (!child) {
      if (lookup.TimedOut()) return false;
      break;
    }
    if (child->IsNull() || *child == current) break;
    const auto e = lookup.ExtentsOf(*bus, *child);
    if (!e) {
      if (lookup.TimedOut()) return false;
      break;
    }
    if (!e->Contains(px, py)) break;
    current = *child;
    // Only the part that shows: a list item scrolled half out ends at its list's edge.
    clip = clip.Intersected(ToScreen(*e, window.ServiceOrigin));
  }
  if (current == top) return lookup.Fail(QStringLiteral("não há nenhum controlo sob o ponto, só a janela"));
  if (clip.IsEmpty()) return lookup.Fail(QStringLiteral("o controlo sob o ponto não se vê"));

  AccessibleControl control;
  control.Rect = clip;
  control.Role = lookup.Text(*bus, current, kAccessible, QStringLiteral("GetRoleName"));
  if (lookup.TimedOut()) return false;
  control.Name = lookup.Text(*bus, current, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")});
  if (lookup.TimedOut()) return false;
  *out = control;
  return true;
}

}  // namespace platform
