#include "capture/CaptureTheObject.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>

#include "capture/CaptureMonitor.h"

namespace CaptureTheObject {
TCaptureObjectForm* CaptureObjectForm = nullptr;
}  // namespace CaptureTheObject

QCursor TCaptureObjectForm::ObjectCursor() {
  return QCursor(QPixmap(QStringLiteral(":/cursors/CURSOR_1.png")), 0, 15);
}

TCaptureObjectForm::TCaptureObjectForm(int requestedMonitor, QWidget* parent)
    : TSnapshotOverlay(CaptureMonitor(requestedMonitor), /*stayOnTop=*/true,
                       /*snapshotWaitMs=*/0, parent) {
  setObjectName(QStringLiteral("CaptureObjectForm"));
  setWindowTitle(QStringLiteral("Capture Object"));
  setCursor(ObjectCursor());
  CaptureTheObject::CaptureObjectForm = this;
}

TCaptureObjectForm::~TCaptureObjectForm() {
  if (CaptureTheObject::CaptureObjectForm == this) CaptureTheObject::CaptureObjectForm = nullptr;
}

bool TCaptureObjectForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) setCursor(ObjectCursor());
  return TSnapshotOverlay::event(event);
}

void TCaptureObjectForm::mouseReleaseEvent(QMouseEvent*) {
  EndedFrame = platform::FrameWindow(winId());
  done(QDialog::Accepted);
}

