#include "capture/CaptureTheDesktop.h"

#include <QApplication>
#include <QMouseEvent>

#include "capture/CaptureMonitor.h"
#include "capture/promptdialog.h"

namespace CaptureTheDesktop {
TCaptureDesktopForm* CaptureDesktopForm = nullptr;
}  // namespace CaptureTheDesktop

TCaptureDesktopForm::TCaptureDesktopForm(int requestedMonitor, QWidget* parent)
    : TSnapshotOverlay(CaptureMonitor(requestedMonitor), /*stayOnTop=*/true,
                       /*snapshotWaitMs=*/500, parent) {
  setObjectName(QStringLiteral("CaptureDesktopForm"));
  setWindowTitle(QStringLiteral("Capture Desktop"));
  CaptureTheDesktop::CaptureDesktopForm = this;
}

TCaptureDesktopForm::~TCaptureDesktopForm() {
  if (CaptureTheDesktop::CaptureDesktopForm == this) CaptureTheDesktop::CaptureDesktopForm = nullptr;
}

void TCaptureDesktopForm::mouseReleaseEvent(QMouseEvent*) {
  CloseInfoWindow();
  CaptureWait(500);
  done(QDialog::Accepted);
}

