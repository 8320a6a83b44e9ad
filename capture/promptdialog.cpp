#include "capture/promptdialog.h"

#include <QKeyEvent>
#include <QLabel>

TfrmPosition* frmPosition = nullptr;

TfrmPosition::TfrmPosition(QWidget* parent, Qt::WindowFlags extra)
    : QDialog(parent, Qt::Tool | extra) {
  setObjectName(QStringLiteral("frmPosition"));
  setWindowTitle(QStringLiteral("Position Mouse (F8 To Close)"));
  setFixedSize(289, 56);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setAutoFillBackground(true);
  QFont f(QStringLiteral("MS Shell Dlg 2"));
  f.setPixelSize(11);
  setFont(f);

  Label1 = new QLabel(QStringLiteral("Click on the object to capture."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 8, 280, 40);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  frmPosition = this;
}

TfrmPosition::~TfrmPosition() {
  if (frmPosition == this) frmPosition = nullptr;
}

void TfrmPosition::showEvent(QShowEvent* event) {
  TMx = 0;
  QDialog::showEvent(event);
}

void TfrmPosition::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) hide();
  event->accept();
}
