#include "capture/CaptureTheDesktop.h"

#include <QApplication>
#include <QMouseEvent>

#include "capture/CaptureMonitor.h"
#include "capture/promptdialog.h"

namespace {
// The screen settles (menus close, the main window's hiding is drawn) before
// the snapshot, and again after the click before the pointer is read.
constexpr int kSettleBeforeSnapshotMs = 500;
constexpr int kSettleAfterClickMs = 500;
}  // namespace

namespace CaptureTheDesktop {
TCaptureDesktopForm* CaptureDesktopForm = nullptr;
}  // namespace CaptureTheDesktop

TCaptureDesktopForm::TCaptureDesktopForm(int requestedMonitor, QWidget* parent)
    : TSnapshotOverlay(CaptureMonitor(requestedMonitor), /*stayOnTop=*/true, kSettleBeforeSnapshotMs,
                       parent) {
  setObjectName(QStringLiteral("CaptureDesktopForm"));
  setWindowTitle(QStringLiteral("Capture Desktop"));
  CaptureTheDesktop::CaptureDesktopForm = this;
}

TCaptureDesktopForm::~TCaptureDesktopForm() {
  if (CaptureTheDesktop::CaptureDesktopForm == this) CaptureTheDesktop::CaptureDesktopForm = nullptr;
}

void TCaptureDesktopForm::mouseReleaseEvent(QMouseEvent*) {
  CloseInfoWindow();
  CaptureWait(kSettleAfterClickMs);
  done(QDialog::Accepted);
}
