#include "app/InstanceChannel.h"

#include <unistd.h>
#include <QDir>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "app/FrmMain.h"
#include "platform/Jpeg.h"
#include "platform/Windows.h"

namespace {
// A main window busy with a modal dialog still answers; one that does not
// answer within this time is taken as gone.
constexpr int kAnswerTimeoutMs = 5000;
// Largest picture the channel carries (PNG bytes of the largest picture the
// program holds are well below this).
constexpr qint64 kMaxPayloadBytes = qint64(1) << 31;

const QByteArray kOk = "ok\n";
}  // namespace

TInstanceServer::TInstanceServer(TFormMain* form)
    : QObject(form), form_(form), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen() {
  const QString path = InstanceChannelPath();
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(200)) return false;  // another main window answers
  QLocalServer::removeServer(path);               // left behind by one that ended
  return server_->listen(path);
}

// One request per line: "hide", "show", or "open <bytes>" followed by that
// many bytes of PNG. Every request is answered with "ok" or "error".
void TInstanceServer::serve(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->peek(64).split('\n').front();
    QByteArray payload;
    if (line.startsWith("open ")) {
      bool ok = false;
      const qint64 size = line.mid(5).toLongLong(&ok);
      if (!ok || size <= 0 || size > kMaxPayloadBytes) {
        socket->abort();
        return;
      }
      if (socket->bytesAvailable() < line.size() + 1 + size) return;  // the rest is still coming
      socket->read(line.size() + 1);
      payload = socket->read(size);
    } else {
      socket->readLine();
    }
    bool done = false;
    if (line == "hide") {
      done = platform::HideForReal(form_->winId(), [this] { form_->hide(); });
    } else if (line == "show") {
      form_->show();
      done = true;
    } else if (line.startsWith("open ")) {
      QImage image;
      if (image.loadFromData(payload, "png") && qint64(image.width()) * image.height() <= kMaxPicturePixels) {
        form_->OpenCapture(std::make_unique<TBitmap>(image.convertToFormat(QImage::Format_RGB32)));
        form_->show();
        form_->raise();
        form_->activateWindow();
        done = true;
      }
    }
    socket->write(done ? kOk : QByteArray("error\n"));
    socket->flush();
  }
}

TInstanceClient::TInstanceClient() = default;
TInstanceClient::~TInstanceClient() = default;

bool TInstanceClient::Connect() {
  socket_ = std::make_unique<QLocalSocket>();
  socket_->connectToServer(InstanceChannelPath());
  if (socket_->waitForConnected(kAnswerTimeoutMs)) return true;
  socket_.reset();
  return false;
}

bool TInstanceClient::Connected() const {
  return socket_ && socket_->state() == QLocalSocket::ConnectedState;
}

bool TInstanceClient::Hide() { return request("hide"); }
bool TInstanceClient::Show() { return request("show"); }
bool TInstanceClient::Open(const QByteArray& png) {
  return request("open " + QByteArray::number(png.size()), png);
}

bool TInstanceClient::request(const QByteArray& command, const QByteArray& payload) {
  if (!Connected()) return false;
  socket_->write(command + '\n');
  socket_->write(payload);
  while (socket_->bytesToWrite() > 0)
    if (!socket_->waitForBytesWritten(kAnswerTimeoutMs)) return false;
  while (!socket_->canReadLine())
    if (!socket_->waitForReadyRead(kAnswerTimeoutMs)) return false;
  return socket_->readLine() == kOk;
}
