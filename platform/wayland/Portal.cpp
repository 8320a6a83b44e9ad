// The Screenshot portal: the call returns a Request object at once; the
// picture's address arrives later in that Request's Response signal, sent to
// the caller alone. We subscribe to the path the portal will use before
// calling, so the answer cannot slip past.
#include "platform/wayland/Portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "platform/Error.h"
#include "platform/Jpeg.h"

namespace platform::wayland {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString Text(const char* text) { return QCoreApplication::translate("Portal", text); }

// The Request path the portal derives from our bus name and our token.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
  // A bus name of ":1.42" becomes "1_42": the colon is dropped and the dot replaced, as neither
  // may appear in an object path.
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool LoadPicture(const QVariantMap& results, QImage* out, QString* error) {
  const QUrl uri(results.value(QStringLiteral("uri")).toString());
  // An answer without a uri fails here too, since an empty address is not a local file.
  if (!uri.isLocalFile()) return Fail(error, Text("O portal não indicou o ficheiro da captura do ecrã."));
  QImageReader reader(uri.toLocalFile());
  // The size comes from the file's header, so an oversized picture is turned away before its
  // pixels are decoded. Some files do not tell their size in advance; these go on to read().
  const QSize size = reader.size();
  if (size.isValid() && int64_t(size.width()) * size.height() > kMaxPicturePixels)
    return Fail(error, Text("A captura do portal é demasiado grande (%1 × %2 píxeis).")
                           .arg(size.width())
                           .arg(size.height()));
  QImage image = reader.read();
  if (image.isNull())
    return Fail(error, Text("Não foi possível ler a captura do portal (%1): %2")
                           .arg(uri.toLocalFile(), reader.errorString()));
  *out = image.convertToFormat(QImage::Format_RGB32);
  return true;
}

// Delivers the Response signals of one Request path to `request` while alive.
struct TResponseSubscription {
  // bus and request are kept by reference and pointer, so both must outlive the subscription.
  // Active stays false when the bus does not accept the connection, and callers have to check it.
  TResponseSubscription(QDBusConnection& bus, const QString& path, TPortalRequest* request)
      : bus_(bus), path_(path), request_(request) {
    // The slot is found by its text at run time: renaming OnResponse or changing its parameters
    // would still compile, but Active would be false.
    Active = bus_.connect(kService, path_, kRequestInterface, QStringLiteral("Response"), request_,
                          SLOT(OnResponse(uint, QVariantMap)));
  }
  ~TResponseSubscription() {
    if (Active)
      bus_.disconnect(kService, path_, kRequestInterface, QStringLiteral("Response"), request_,
                      SLOT(OnResponse(uint, QVariantMap)));
  }
  // A copy going out of scope would disconnect the signal while the original still waits for it.
  TResponseSubscription(const TResponseSubscription&) = delete;
  TResponseSubscription& operator=(const TResponseSubscription&) = delete;
  bool Active = false;

 private:
  QDBusConnection& bus_;
  QString path_;
  TPortalRequest* request_;
};

}  // namespace

void TPortalRequest::OnResponse(uint response, const QVariantMap& results) {
  // Everything is stored before Done is emitted, so whoever it wakes can read the answer, and one
  // that came before the wait began is still found through Answered.
  Answered = true;
  Response = response;
  Results = results;
  emit Done();
}

namespace {

enum class TPortalAnswer { Picture, Cancelled, Failed };

// One Screenshot call. Interactive: the desktop's chooser, where the user
// picks the screen, a window or an area, and may cancel.
TPortalAnswer Screenshot(bool interactive, int responseTimeoutMs, QImage* out, QString* error) {
  // Runs one request from subscription to loaded picture. Blocks first for the call itself and
  // then, in an event loop, for the Response signal, so the longest wait is both limits added.
  // error is written directly and must not be null.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    *error = Text(
        "Não há ligação ao barramento de sessão D-Bus: sem ele o portal do ambiente de trabalho "
        "não pode capturar o ecrã.");
    return TPortalAnswer::Failed;
  }
  // A fresh token for each call gives each its own Request path, so a late answer to an earlier
  // request does not reach this one.
  const QString token = QStringLiteral("lumeda%1").arg(QRandomGenerator::global()->generate());
  const QString requestPath = RequestPath(bus, token);
  TPortalRequest request;
  // Declared after request so that it is destroyed first: the signal is disconnected while its
  // receiver still exists.
  TResponseSubscription subscription(bus, requestPath, &request);
  if (!subscription.Active) {
    *error = Text("Não foi possível esperar pela resposta do portal do ambiente de trabalho.");
    return TPortalAnswer::Failed;
  }

  QDBusMessage call = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("interactive"), interactive);
  call << QString() << options;
  // This reply only says that the request was accepted and where its Request object lives; the
  // picture is not in it.
  const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    *error = Text("O portal do ambiente de trabalho (org.freedesktop.portal.Desktop) não respondeu: %1")
                 .arg(reply.errorMessage());
    return TPortalAnswer::Failed;
  }

  // Portals older than the handle_token rule answer on a path of their own.
  const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
  // Optional because it is rarely needed and cannot be copied into place. Declared at this level,
  // it lives until the function returns; both subscriptions feed the same request, so either path
  // can answer.
  std::optional<TResponseSubscription> other;
  if (!handle.isEmpty() && handle != requestPath) other.emplace(bus, handle, &request);

  if (!request.Answered) {
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer and the answer end the loop the same way, so Answered is tested afterwards to tell
    // them apart.
    QObject::connect(&request, &TPortalRequest::Done, &loop, &QEventLoop::quit);
    timeout.start(responseTimeoutMs);
    // Painting and timers go on while the portal works, but clicks and keys for our own windows
    // are held back, so the user cannot start a second capture from inside this one.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (!request.Answered) {
    *error = Text("O portal do ambiente de trabalho não entregou a captura do ecrã em %1 segundos.")
                 .arg(responseTimeoutMs / 1000);
    return TPortalAnswer::Failed;
  }
  // In the chooser, 1 is the user's cancel; without it, a refusal.
  if (request.Response == 1 && interactive) return TPortalAnswer::Cancelled;
  // Every other non-zero answer is a failure. A 1 gets here only when no chooser was shown, and
  // has a sentence of its own.
  if (request.Response != 0) {
    *error = request.Response == 1 ? Text("A captura do ecrã foi recusada no portal do ambiente de trabalho.")
                                   : Text("O portal do ambiente de trabalho não conseguiu capturar o ecrã.");
    return TPortalAnswer::Failed;
  }
  return LoadPicture(request.Results, out, error) ? TPortalAnswer::Picture : TPortalAnswer::Failed;
}

}  // namespace

// Without the chooser a Cancelled result cannot occur, so false means failure and *error holds the
// reason.
bool PortalScreenshot(QImage* out, QString* error) {
  return Screenshot(false, kPortalResponseTimeoutMs, out, error) == TPortalAnswer::Picture;
}

TWindowShot PortalChosenPicture(QImage* out, QString* error) {
  switch (Screenshot(true, kPortalChooserTimeoutMs, out, error)) {
    case TPortalAnswer::Picture: return TWindowShot::Captured;
    // Nothing is written to *error on a cancel: callers must go by the result, not by whether the
    // text is empty.
    case TPortalAnswer::Cancelled: return TWindowShot::Cancelled;
    case TPortalAnswer::Failed: break;
  }
  return TWindowShot::Failed;
}

}  // namespace platform::wayland
