#include "capture/CaptureTheDesktop.h"

#include <QApplication>
#include <QMouseEvent>

#include "capture/CaptureMonitor.h"
#include "capture/promptdialog.h"

namespace CaptureTheDesktop {
int RequestedMonitor = 0;
TCaptureDesktopForm* CaptureDesktopForm = nullptr;
}  // namespace CaptureTheDesktop

TCaptureDesktopForm::TCaptureDesktopForm(QWidget* parent)
    : TSnapshotOverlay(CaptureMonitor(CaptureTheDesktop::RequestedMonitor), /*stayOnTop=*/true,
                       /*snapshotWaitMs=*/500, parent) {
  setObjectName(QStringLiteral("CaptureDesktopForm"));
  setWindowTitle(QStringLiteral("Capture Desktop"));
  CaptureTheDesktop::CaptureDesktopForm = this;
}

TCaptureDesktopForm::~TCaptureDesktopForm() {
  if (CaptureTheDesktop::CaptureDesktopForm == this) CaptureTheDesktop::CaptureDesktopForm = nullptr;
}

void TCaptureDesktopForm::mouseReleaseEvent(QMouseEvent*) {
  delete frmPosition;  // clears the reference itself
  CaptureWait(500);
  done(QDialog::Accepted);
}

