// The command line's captures made by a running main window or the resident
// instance: taken, told to go, run one at a time, and the outcome sent back
// (the requesting side, app/ResidentClient.cpp, writes the picture).
#include <QImage>
#include <QLocalSocket>
#include <QTimer>
#include <cstring>

#include "app/FrmMain.h"
#include "app/InstanceChannel.h"
#include "app/Program.h"
#include "app/ResidentClient.h"
#include "platform/Windows.h"

namespace {

// A text of its own line's size, as failures and notes travel.
QByteArray SizedText(const char* word, const QString& text) {
  const QByteArray bytes = text.toUtf8().left(kMaxServedFailureBytes);
  return word + (' ' + QByteArray::number(bytes.size())) + '\n' + bytes;
}

// The picture, after its note when there is one.
QByteArray PictureAnswer(const TBitmap& bitmap, const QString& note) {
  const QImage image = bitmap.Image().convertToFormat(QImage::Format_RGB32);
  QByteArray out = note.isEmpty() ? QByteArray() : SizedText("note", note);
  out += "picture " + QByteArray::number(image.width()) + ' ' + QByteArray::number(image.height()) + '\n';
  const qsizetype head = out.size(), row = qsizetype(image.width()) * 4;
  out.resize(head + row * image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(out.data() + head + row * y, image.constScanLine(y), row);
  return out;
}

// The outcome of r made here, as the requesting side reads it.
QByteArray CaptureAnswer(const TCliRequest& r, TFormMain* form) try {
  bool hidden = false;
  const TCaptureOutcome outcome = CaptureInProcess(r, [&](bool hide) {
    if (!hide) {
      if (hidden) form->show();
      return true;
    }
    hidden = form->isVisible() && !r.NoHide;
    return !hidden || platform::HideForReal(form->winId(), [form] { form->hide(); });
  });
  if (outcome.Status == kExitCancelled) return "cancelled\n";
  if (!outcome.Picture) return "picked " + outcome.Picked.toLatin1() + '\n';
  return PictureAnswer(*outcome.Picture, outcome.Note);
} catch (const std::exception& e) {
  return SizedText("failed", QString::fromStdString(e.what()));
}

}  // namespace

void TInstanceServer::takeCapture(QLocalSocket* socket, const QByteArray& words) {
  const TCliParse parsed = ParseCommandLine(ResidentRequestArguments(words));
  if (!parsed.Error.isEmpty() || parsed.Action != TCliAction::Capture) {
    socket->write("error\n");
    return;
  }
  requests_[socket] = parsed.Request;
  socket->write("ready\n");
  socket->flush();
}

void TInstanceServer::startCapture(QLocalSocket* socket) {
  if (!requests_.count(socket)) {
    socket->write("error\n");
    return;
  }
  capturing_.insert(socket);
  if (captureRunning_) {
    captureQueue_.push_back(socket);  // its turn comes when this one is done
  } else if (formBusy()) {
    // The user's own capture or dialog: the command line captures by itself, as without us.
    forget(socket);
    socket->write("busy\n");
    socket->flush();
  } else {
    runCapture(socket);
  }
}

void TInstanceServer::runCapture(QLocalSocket* socket) {
  const TCliRequest request = requests_[socket];
  requests_.erase(socket);
  const QPointer<QLocalSocket> alive(socket);
  captureRunning_ = true;
  const QByteArray outcome = CaptureAnswer(request, form_);
  captureRunning_ = false;
  if (alive && connections_.count(socket)) {
    capturing_.erase(socket);
    socket->write(outcome);
    socket->flush();
  }
  QTimer::singleShot(0, this, [this] { nextCapture(); });
}

void TInstanceServer::nextCapture() {
  while (!captureRunning_ && !captureQueue_.empty()) {
    const QPointer<QLocalSocket> socket = captureQueue_.front();
    captureQueue_.pop_front();
    if (socket && connections_.count(socket.data()) && requests_.count(socket.data()))
      runCapture(socket.data());
  }
}

void TInstanceServer::forget(QLocalSocket* socket) {
  requests_.erase(socket);
  capturing_.erase(socket);
}
