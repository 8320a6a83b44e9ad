#include "app/InstanceChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "app/FrmMain.h"
#include "platform/Jpeg.h"
#include "platform/Windows.h"

namespace {
// A main window busy with a modal dialog still answers; one that does not
// answer within this time is taken as gone.
constexpr int kAnswerTimeoutMs = 5000;
// How long a main window starting up waits for another one to answer.
constexpr int kProbeTimeoutMs = 200;
// How often idle connections are looked for, and pictures that wait for the
// user to finish are looked at.
constexpr int kSweepIntervalMs = 1000;
constexpr int kWaitingIntervalMs = 100;

const QByteArray kOk = "ok\n";

// Room for a payload of size bytes, taken at once so that it never grows past them.
bool Reserve(QByteArray* payload, qint64 size) try {
  payload->reserve(qsizetype(size));
  return true;
} catch (const std::bad_alloc&) {
  return false;
}

// Whether the process at the other end of a connected local socket runs as
// this user; nothing is sent to or taken from anyone else.
bool PeerIsThisUser(const QLocalSocket& socket) {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  const int fd = int(socket.socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::getuid();
}
}  // namespace

TInstanceServer::TInstanceServer(TFormMain* form)
    : QObject(form), form_(form), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) accept(socket);
  });
  connect(&sweeper_, &QTimer::timeout, this, [this] { sweep(); });
  sweeper_.start(kSweepIntervalMs);
  connect(&waitTimer_, &QTimer::timeout, this, [this] { openWaiting(); });
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(QString* error) {
  const TChannelPlace place = InstanceChannelPlace(true);
  const auto refuse = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (place.path.isEmpty()) return refuse(place.error);
  QLocalSocket probe;
  probe.connectToServer(place.path);
  if (probe.waitForConnected(kProbeTimeoutMs)) {
    if (PeerIsThisUser(probe)) return false;  // another main window answers
    return refuse(QStringLiteral("%1 é de outro utilizador").arg(place.path));
  }
  // Only a door nobody holds is taken over: a main window too busy to answer keeps its own.
  if (probe.error() != QLocalSocket::ConnectionRefusedError &&
      probe.error() != QLocalSocket::ServerNotFoundError)
    return false;
  QLocalServer::removeServer(place.path);  // left behind by one that ended
  if (!server_->listen(place.path)) return refuse(server_->errorString());
  return true;
}

void TInstanceServer::accept(QLocalSocket* socket) {
  if (!PeerIsThisUser(*socket)) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  // Too many at once: the one that has been quiet longest goes, never one waiting for its capture.
  if (int(connections_.size()) >= kMaxConnections) {
    auto quietest = connections_.end();
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
      if (it->first != captureClient_ &&
          (quietest == connections_.end() || it->second.quiet.elapsed() > quietest->second.quiet.elapsed()))
        quietest = it;
    drop(quietest->first);
  }
  socket->setReadBufferSize(kReadBufferBytes);
  connections_[socket].quiet.start();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    // Served from the event loop, never inside the socket's own signal: what
    // a request runs (the window hiding, a capture) may end the connection.
    QMetaObject::invokeMethod(
        this,
        [this, alive = QPointer<QLocalSocket>(socket)] {
          const auto it = alive ? connections_.find(alive.data()) : connections_.end();
          if (it == connections_.end()) return;
          it->second.quiet.start();
          serve(alive.data());
        },
        Qt::QueuedConnection);
  });
  connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
    if (remove(socket)) socket->deleteLater();
  });
}

bool TInstanceServer::remove(QLocalSocket* socket) {
  forget(socket);
  release(socket);
  return connections_.erase(socket) > 0;
}

void TInstanceServer::release(QLocalSocket* socket) {
  if (const auto it = connections_.find(socket); it != connections_.end()) {
    held_ -= it->second.announced;
    it->second.announced = 0;
    it->second.payload = QByteArray();
  }
}

void TInstanceServer::drop(QLocalSocket* socket) {
  remove(socket);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void TInstanceServer::refuse(QLocalSocket* socket) {
  socket->write("error\n");
  socket->flush();
  drop(socket);
}

void TInstanceServer::sweep() {
  std::vector<QLocalSocket*> idle;
  for (const auto& [socket, connection] : connections_)
    // One waiting for its capture is quiet while the user selects.
    if (connection.quiet.elapsed() > kIdleTimeoutMs && socket != captureClient_) idle.push_back(socket);
  for (QLocalSocket* socket : idle) drop(socket);
}

// While the user is in the middle of something (a command such as a capture
// or a save, a dialog, a menu), what comes over the channel must not change
// the tab it works on.
bool TInstanceServer::formBusy() const {
  return form_->CommandRunning() || QApplication::activeModalWidget() || QApplication::activePopupWidget();
}

void TInstanceServer::openWaiting() {
  if (formBusy()) return;
  waitTimer_.stop();
  while (!waiting_.empty()) {
    QImage image = std::move(waiting_.front());
    waiting_.pop_front();
    form_->OpenCapture(std::make_unique<TBitmap>(std::move(image)));
  }
  form_->show();
  form_->raise();
  form_->activateWindow();
}

// One request per line: "hide", "show", "open <bytes>" followed by that many
// bytes of PNG, or a capture: "capture <bytes>" and its arguments, then "go".
// A payload comes into the connection's own buffer as it arrives, its whole
// announced size held from the start; one that does not fit is refused.
bool TInstanceServer::readRequest(QLocalSocket* socket, QByteArray* line, QByteArray* payload) {
  TConnection& c = connections_.at(socket);
  if (!c.announced) {
    const QByteArray head = socket->peek(kMaxLineBytes + 1);
    const qsizetype end = head.indexOf('\n');
    if (end < 0) {
      if (head.size() > kMaxLineBytes) drop(socket);  // no request is that long
      return false;
    }
    socket->skip(end + 1);
    *line = head.left(end);
    payload->clear();
    const bool open = line->startsWith("open "), capture = line->startsWith("capture ");
    if (!open && !capture) return true;
    bool ok = false;
    const qint64 size = line->mid(open ? 5 : 8).toLongLong(&ok);
    if (!ok || size <= 0 || (capture && size > kMaxCaptureRequestBytes) || size > kMaxHeldBytes - held_ ||
        !Reserve(&c.payload, size)) {
      refuse(socket);
      return false;
    }
    held_ += size;
    c.announced = size;
    c.line = *line;
  }
  const qsizetype had = c.payload.size();
  const qint64 wanted = std::min(socket->bytesAvailable(), c.announced - had);
  c.payload.resize(had + wanted);  // within the room reserved
  const qint64 got = socket->read(c.payload.data() + had, wanted);
  c.payload.resize(had + std::max<qint64>(got, 0));
  if (c.payload.size() < c.announced) return false;  // the rest is still coming
  *line = std::exchange(c.line, QByteArray());
  *payload = std::exchange(c.payload, QByteArray());
  return true;
}

// Answers "hide", "show" and "open" with "ok" or "error"; false when the
// connection went meanwhile.
bool TInstanceServer::answer(QLocalSocket* socket, const QByteArray& line, const QByteArray& payload) {
  bool done = false;
  if (line == "hide" || line == "show") {
    // The user's own capture or dialog keeps the window as it is.
    if (formBusy())
      done = true;
    else if (line == "hide")
      done = platform::HideForReal(form_->winId(), [this] { form_->hide(); });
    else {
      form_->show();
      done = true;
    }
  } else if (line.startsWith("open ")) {
    QImage image;
    if (image.loadFromData(payload, "png") && qint64(image.width()) * image.height() <= kMaxPicturePixels) {
      // The picture waits (never lost) until the user has finished.
      waiting_.push_back(image.convertToFormat(QImage::Format_RGB32));
      if (formBusy())
        waitTimer_.start(kWaitingIntervalMs);
      else
        openWaiting();
      done = true;
    }
  }
  if (!connections_.count(socket)) return false;  // dropped while the window hid
  socket->write(done ? kOk : QByteArray("error\n"));
  socket->flush();
  return true;
}

void TInstanceServer::serve(QLocalSocket* socket) {
  // One pass at a time for each: an answer may run the event loop (the window hiding).
  if (std::exchange(connections_.at(socket).serving, true)) return;
  QByteArray line, payload;
  while (connections_.count(socket) && readRequest(socket, &line, &payload)) {
    if (line.startsWith("capture "))
      takeCapture(socket, payload);
    else if (line == "go")
      startCapture(socket);
    else if (!answer(socket, line, payload))
      return;
    payload = QByteArray();
    release(socket);  // what it announced is answered
  }
  if (const auto it = connections_.find(socket); it != connections_.end()) it->second.serving = false;
}

TInstanceClient::TInstanceClient() = default;
TInstanceClient::~TInstanceClient() = default;

TInstanceClient::TFound TInstanceClient::Connect() {
  found_ = TFound::None;
  socket_.reset();
  const QString path = InstanceChannelPath();
  if (path.isEmpty()) return found_;
  auto socket = std::make_unique<QLocalSocket>();
  socket->connectToServer(path);
  if (!socket->waitForConnected(kAnswerTimeoutMs)) {
    // A door that is there but does not open: a main window too busy to let us in.
    if (socket->error() == QLocalSocket::SocketTimeoutError) found_ = TFound::NoAnswer;
    return found_;
  }
  if (!PeerIsThisUser(*socket)) {
    socket->abort();
    return found_;
  }
  socket_ = std::move(socket);
  found_ = TFound::Connected;
  return found_;
}

bool TInstanceClient::connected() const {
  return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

bool TInstanceClient::Hide() { return request("hide"); }
bool TInstanceClient::Show() { return request("show"); }
bool TInstanceClient::Open(const QByteArray& png) {
  return request("open " + QByteArray::number(png.size()), png);
}

bool TInstanceClient::request(const QByteArray& command, const QByteArray& payload) {
  if (!Found()) return false;
  // The main window closes connections left quiet (a long capture): knock again.
  if (socket_) socket_->waitForReadyRead(0);
  if (!connected() && Connect() != TFound::Connected) return false;
  socket_->write(command + '\n');
  socket_->write(payload);
  while (socket_->bytesToWrite() > 0)
    if (!socket_->waitForBytesWritten(kAnswerTimeoutMs)) return false;
  while (!socket_->canReadLine())
    if (!socket_->waitForReadyRead(kAnswerTimeoutMs)) return false;
  return socket_->readLine() == kOk;
}
