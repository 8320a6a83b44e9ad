#include "capture/CaptureTheObject.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "capture/CaptureMonitor.h"

namespace CaptureTheObject {
int RequestedMonitor = 0;
TCaptureObjectForm* CaptureObjectForm = nullptr;
}  // namespace CaptureTheObject

QCursor TCaptureObjectForm::ObjectCursor() {
  return QCursor(QPixmap(QStringLiteral(":/cursors/CURSOR_1.png")), 0, 15);
}

TCaptureObjectForm::TCaptureObjectForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("CaptureObjectForm"));
  setWindowTitle(QStringLiteral("Capture Object"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  M = CaptureMonitor(CaptureTheObject::RequestedMonitor);
  setCursor(ObjectCursor());
  TakeMonitorSnapshot(M, fBmp);
  PlaceOverMonitor(this, M);
  CaptureTheObject::CaptureObjectForm = this;
}

TCaptureObjectForm::~TCaptureObjectForm() {
  if (CaptureTheObject::CaptureObjectForm == this) CaptureTheObject::CaptureObjectForm = nullptr;
}

void TCaptureObjectForm::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  QImage image = fBmp.Image();
  image.setDevicePixelRatio(devicePixelRatioF());
  p.drawImage(event->rect().topLeft(), image,
              QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                     QSizeF(event->rect().size()) * devicePixelRatioF()));
}

void TCaptureObjectForm::showEvent(QShowEvent* event) {
  PlaceOverMonitor(this, M);
  QDialog::showEvent(event);
}

bool TCaptureObjectForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) setCursor(ObjectCursor());
  return QDialog::event(event);
}

void TCaptureObjectForm::mouseReleaseEvent(QMouseEvent*) {
  EndedFrame = platform::FrameWindow(winId());
  done(QDialog::Accepted);
}

// No keys: only a click (capture) or the window system's close (cancel) ends it.
void TCaptureObjectForm::keyPressEvent(QKeyEvent* event) { event->accept(); }
