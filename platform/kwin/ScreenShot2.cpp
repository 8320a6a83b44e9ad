/*
 * Asks KWin for pictures over the session bus and turns the raw bytes it sends into a QImage.
 * Capture hands KWin the write end of a pipe while a thread drains the other end. Once both the
 * reply and the bytes are in, Picture checks one against the other. Error replies go through
 * Refusal, which separates the user's cancel, a denied permission and plain failure; PickWindow
 * shares that path but needs no pipe. Capture and PickWindow both wait in a nested event loop, so
 * other events of the program can run before they return.
 */
#include "platform/kwin/ScreenShot2.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <thread>

#include "platform/Backend.h"
#include "platform/Error.h"
#include "platform/Jpeg.h"

namespace platform::kwin {
namespace {

const QString kService = QStringLiteral("org.kde.KWin");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");

// The Portuguese sentence is itself the lookup key, and comes back unchanged when no translation
// is installed.
QString Text(const char* text) { return QCoreApplication::translate("KWin", text); }

// A file descriptor closed when its owner goes.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { reset(); }
  // A copy would close the same descriptor twice.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }
  // Can be called early and again: the -1 keeps the destructor from closing a number the system
  // may have given to another file since.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Reads the pipe to its end, at most until the deadline; false when it ran out.
bool ReadToEnd(int fd, int timeoutMs, QByteArray* data) {
  QElapsedTimer clock;
  clock.start();
  char buffer[65536];
  for (;;) {
    // What is left of one deadline for the whole transfer, not a fresh wait per read: with 5000 ms
    // allowed and 1800 gone, poll waits at most 3200. A negative value must not reach poll, which
    // would then wait forever.
    const int left = timeoutMs - int(clock.elapsed());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // End of file comes only when every copy of the write end is closed. Until then a finished
    // picture looks like one still on its way.
    if (n == 0) return true;
    data->append(buffer, n);
  }
}

TShotResult Failed(QString* error, const QString& text) {
  Fail(error, text);
  return TShotResult::Failed;
}

// The picture KWin described in its answer, from the bytes it wrote.
TShotResult Picture(const QVariantMap& results, const QByteArray& data, QImage* out, QString* error) {
  const int width = results.value(QStringLiteral("width")).toInt();
  const int height = results.value(QStringLiteral("height")).toInt();
  const uint format = results.value(QStringLiteral("format")).toUInt();
  // A missing or unreadable entry converts to 0 or an empty string, so it fails here too. The
  // range test on format must come before the cast to QImage::Format below.
  const bool known = results.value(QStringLiteral("type")).toString() == QLatin1String("raw") && width > 0 &&
                     height > 0 && format > QImage::Format_Invalid && format < QImage::NImageFormats;
  if (!known) {
    QStringList said;
    for (auto it = results.begin(); it != results.end(); ++it)
      said << it.key() + QLatin1Char('=') + it.value().toString();
    return Failed(error, Text("O KWin respondeu com uma imagem que o programa não conhece (%1).")
                             .arg(said.join(QLatin1String(", "))));
  }
  // Older versions give no stride: rows then follow each other, 32-bit aligned as in QImage.
  const QImage::Format qtFormat = static_cast<QImage::Format>(format);
  // The one-pixel image is there only to ask Qt for the format's bits per pixel. At 24 bits and 5
  // pixels a row has 120 bits: (120 + 31) / 32 * 4 gives 16 bytes, 15 of pixels and one of
  // padding.
  const qsizetype stride = results.contains(QStringLiteral("stride"))
                               ? results.value(QStringLiteral("stride")).toLongLong()
                               : (qsizetype(width) * QImage(1, 1, qtFormat).depth() + 31) / 32 * 4;
  if (int64_t(width) * height > kMaxPicturePixels)
    return Failed(error, ScreenAreaTooLargeText(width, height));
  // QImage reads straight from this buffer and cannot know its length, so a short delivery has to
  // be stopped before the image is built.
  if (stride <= 0 || data.size() < stride * height)
    return Failed(error, Text("O KWin entregou uma imagem incompleta (%1 de %2 bytes).")
                             .arg(data.size())
                             .arg(stride * height));
  const QImage shown(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, qtFormat);
  *out = shown.convertToFormat(QImage::Format_RGB32);
  if (out->isNull()) return Failed(error, NoMemoryText(width, height));
  return TShotResult::Captured;
}

// One call to KWin. The program keeps painting while it waits, since KWin's
// picker waits as long as the user takes; input waits until the reply.
QDBusMessage CallKWin(const QDBusMessage& call, int timeoutMs) {
  QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, timeoutMs);
  // A call that has already ended needs no loop. Otherwise the loop does end, since running out of
  // timeoutMs also finishes the call, with an error reply.
  if (!pending.isFinished()) {
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return pending.reply();
}

// What KWin's error reply means for the user.
TShotResult Refusal(const QDBusMessage& reply, QString* error) {
  // Only the end of the name is compared, because the part before it differs between KWin's
  // interfaces.
  const QString name = reply.errorName();
  // The picker's Escape or right button (the screenshot interface and /KWin name it apart).
  if (name.endsWith(QLatin1String(".UserCancel")) || name.endsWith(QLatin1String(".Cancelled"))) {
    // A cancel is not an error to show: the empty text is what callers are promised. The pointer
    // is written directly, so error must not be null.
    error->clear();
    return TShotResult::Cancelled;
  }
  if (name.endsWith(QLatin1String(".NoAuthorized"))) {
    *error = Text(
        "O KWin recusou a captura: só a permite a um programa instalado cujo ficheiro .desktop "
        "tem a chave X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 e o caminho "
        "completo do programa em Exec= (uma cópia corrida de outra pasta, como a da compilação, "
        "é recusada).");
    return TShotResult::Refused;
  }
  if (name.endsWith(QLatin1String(".InvalidWindow")))
    return Failed(error, Text("O KWin não conhece essa janela (ou é uma janela do próprio KWin)."));
  // Both texts go into one arg call, so a "%2" inside KWin's own message is not taken for a
  // placeholder.
  return Failed(error, Text("O KWin não fez a captura: %1 (%2)").arg(reply.errorMessage(), name));
}

}  // namespace

bool Answers() {
  // Reading the Version property shows that the interface is there without taking a picture. It
  // blocks, for kCallTimeoutMs at most.
  QDBusMessage get = QDBusMessage::createMethodCall(
      kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kInterface << QStringLiteral("Version");
  return QDBusConnection::sessionBus().call(get, QDBus::Block, kCallTimeoutMs).type() ==
         QDBusMessage::ReplyMessage;
}

TShotResult Capture(const QString& method, QVariantList args, const QVariantMap& options, int timeoutMs,
                    QImage* out, QString* error) {
  int fds[2];
  // Close-on-exec keeps a program started meanwhile from inheriting the write end and holding the
  // pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return Failed(error, Text("Não foi possível abrir um canal para o KWin."));
  TFd readEnd(fds[0]), writeEnd(fds[1]);
  // KWin may write before it answers: the pipe is read while the call waits.
  QByteArray data;
  bool complete = false;
  // The reader's clock starts here, so timeoutMs has to cover KWin's answer and the delivery of
  // the pixels together. The thread works on this function's locals: no return may come between
  // here and the join.
  std::thread reader([&] { complete = ReadToEnd(readEnd.get(), timeoutMs, &data); });
  QDBusMessage reply;
  {
    // Every copy of our write end goes before the pipe can end: the message's too.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    // QDBusUnixFileDescriptor duplicates the descriptor, so from here on the write end is open
    // more than once in this process.
    args << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeEnd.get()));
    call.setArguments(args);
    // The list still shares the duplicate with the message; cleared here, the last reference goes
    // with call at the end of the block.
    args.clear();
    reply = CallKWin(call, timeoutMs);
  }
  // With our own end closed, only KWin's copy keeps the pipe open. Left open, it would make every
  // capture last until the deadline and then count as incomplete.
  writeEnd.reset();
  // Only after the join may complete and data be read, as the thread writes both without a lock.
  reader.join();
  // The reply is judged before the pipe: a refused call sends no pixels, and KWin's reason says
  // more than a missing picture.
  if (reply.type() != QDBusMessage::ReplyMessage) return Refusal(reply, error);
  if (!complete) return Failed(error, Text("O KWin não entregou a imagem a tempo."));
  // A reply without arguments gives an empty map, which Picture rejects.
  const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
  return Picture(results, data, out, error);
}

TShotResult PickWindow(QString* id, QString* error) {
  // The service name serves as the interface name too, since the picker belongs to org.kde.KWin
  // and not to kInterface.
  QDBusMessage query = QDBusMessage::createMethodCall(kService, QStringLiteral("/KWin"), kService,
                                                      QStringLiteral("queryWindowInfo"));
  const QDBusMessage reply = CallKWin(query, kPickTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage) return Refusal(reply, error);
  *id = qdbus_cast<QVariantMap>(reply.arguments().value(0)).value(QStringLiteral("uuid")).toString();
  if (id->isEmpty()) return Failed(error, Text("O KWin não disse que janela foi escolhida."));
  return TShotResult::Captured;
}

}  // namespace platform::kwin
