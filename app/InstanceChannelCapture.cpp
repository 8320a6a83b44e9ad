// The command line's captures made by a running main window or the resident
// instance: taken, told to go, run one at a time, and the outcome sent back
// (the requesting side, app/ResidentClient.cpp, writes the picture). A
// second one while the first runs is refused; one whose command goes is
// cancelled, its overlays closed.
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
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

// Closed from the event loop, where a dialog just shown runs its own loop,
// which the close then ends.
void CloseLater(QWidget* window) {
  if (window)
    QMetaObject::invokeMethod(
        window, [window] { window->close(); }, Qt::QueuedConnection);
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
  if (capture_ != TCapture::None) {
    // One at a time: the command hears so at once instead of waiting behind an overlay.
    forget(socket);
    socket->write(SizedText("failed", QStringLiteral("outra captura está em curso")));
  } else if (formBusy()) {
    // The user's own capture or dialog: the command line captures by itself, as without us.
    forget(socket);
    socket->write("busy\n");
  } else {
    capture_ = TCapture::Waiting;
    captureClient_ = socket;
    // From the event loop: the overlay's loop must not run while this connection is being read.
    QTimer::singleShot(0, this, [this] { runCapture(); });
  }
  socket->flush();
}

void TInstanceServer::runCapture() {
  const auto request = captureClient_ ? requests_.find(captureClient_.data()) : requests_.end();
  if (request != requests_.end()) {  // its command has not gone meanwhile
    const TCliRequest r = request->second;
    requests_.erase(request);
    capture_ = TCapture::Running;
    const QByteArray outcome = CaptureAnswer(r, form_);
    qApp->removeEventFilter(this);
    if (QLocalSocket* socket = captureClient_.data()) {
      socket->write(outcome);
      socket->flush();
    }
  }
  capture_ = TCapture::None;
  captureClient_ = nullptr;
}

void TInstanceServer::forget(QLocalSocket* socket) {
  requests_.erase(socket);
  if (socket != captureClient_) return;
  captureClient_ = nullptr;
  if (capture_ != TCapture::Running) return;
  // Nobody waits for the capture any more: its overlay closes as if
  // cancelled, and so does any it opens later (after a delay).
  qApp->installEventFilter(this);
  CloseLater(QApplication::activeModalWidget());
}

bool TInstanceServer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal()) CloseLater(widget);
  }
  return QObject::eventFilter(watched, event);
}
