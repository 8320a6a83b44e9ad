#include "capture/CaptureTheDesktop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "capture/CaptureMonitor.h"
#include "capture/promptdialog.h"

namespace CaptureTheDesktop {
int RequestedMonitor = 0;
TCaptureDesktopForm* CaptureDesktopForm = nullptr;
}  // namespace CaptureTheDesktop

TCaptureDesktopForm::TCaptureDesktopForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("CaptureDesktopForm"));
  setWindowTitle(QStringLiteral("Capture Desktop"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // the snapshot covers every pixel
  M = CaptureMonitor(CaptureTheDesktop::RequestedMonitor);
  TakeMonitorSnapshot(M, fBmp, 500);
  PlaceOverMonitor(this, M);
  CaptureTheDesktop::CaptureDesktopForm = this;
}

TCaptureDesktopForm::~TCaptureDesktopForm() {
  if (CaptureTheDesktop::CaptureDesktopForm == this) CaptureTheDesktop::CaptureDesktopForm = nullptr;
}

void TCaptureDesktopForm::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  QImage image = fBmp.Image();
  image.setDevicePixelRatio(devicePixelRatioF());
  p.drawImage(event->rect().topLeft(), image,
              QRectF(QPointF(event->rect().topLeft()) * devicePixelRatioF(),
                     QSizeF(event->rect().size()) * devicePixelRatioF()));
}

void TCaptureDesktopForm::showEvent(QShowEvent* event) {
  PlaceOverMonitor(this, M);
  QDialog::showEvent(event);
}

bool TCaptureDesktopForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) PlaceOverMonitor(this, M);
  return QDialog::event(event);
}

void TCaptureDesktopForm::mouseReleaseEvent(QMouseEvent*) {
  delete frmPosition;  // clears the reference itself
  CaptureWait(500);
  done(QDialog::Accepted);
}

// No keys: only a click (capture) or the window system's close (cancel) ends it.
void TCaptureDesktopForm::keyPressEvent(QKeyEvent* event) { event->accept(); }
