#include "capture/promptdialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <algorithm>

QPointer<TfrmPosition> frmPosition;

namespace {
constexpr QSize kClientSize(289, 56);
constexpr QRect kLabelGeometry(8, 8, 280, 40);
// Around the label: the designed window's margins.
constexpr QMargins kLabelMargins(kLabelGeometry.left(), kLabelGeometry.top(),
                                 kClientSize.width() - kLabelGeometry.right() - 1,
                                 kClientSize.height() - kLabelGeometry.bottom() - 1);
}  // namespace

TfrmPosition::TfrmPosition(QWidget* overlay)
    // Qt::SubWindow keeps a dialog a plain child of its parent.
    : QDialog(overlay, overlay ? Qt::SubWindow : Qt::Tool) {
  setObjectName(QStringLiteral("frmPosition"));
  setWindowTitle(QStringLiteral("Position Mouse (F8 To Close)"));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setAutoFillBackground(true);
  QFont f(QStringLiteral("MS Shell Dlg 2"));
  f.setPixelSize(11);
  setFont(f);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetText(QStringLiteral("Click on the object to capture."));
  frmPosition = this;
}

TfrmPosition::~TfrmPosition() = default;

void TfrmPosition::SetText(const QString& text) {
  Label1->setText(text);
  // The designed width, wrapped to as many lines as the font needs (never
  // less high than designed).
  const int width = kLabelGeometry.width();
  const int height = std::max(kLabelGeometry.height(), Label1->heightForWidth(width));
  Label1->setGeometry(QRect(kLabelGeometry.topLeft(), QSize(width, height)));
  setFixedSize(Label1->geometry().marginsAdded(kLabelMargins).size());
}

void TfrmPosition::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) hide();
  event->accept();
}

void TfrmPosition::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A child has no window frame: a thin border tells it from the picture below.
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
