/*
 * Couples a pair of arrow buttons to a line edit, whose text holds the number. Clicks and the
 * edit's Up and Down keys meet in Step, which reads the text through Position and writes the
 * result through SetPosition. position_ remembers the last valid number for when the text is
 * unusable.
 */
#include "capture/selection/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

TUpDown::TUpDown(QLineEdit* associate, QWidget* parent) : QWidget(parent), associate_(associate) {
  UpButton = new QToolButton(this);
  UpButton->setObjectName(QStringLiteral("UpButton"));
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setObjectName(QStringLiteral("DownButton"));
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {UpButton, DownButton}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setContextMenuPolicy(Qt::NoContextMenu);  // the control's own menu shows instead
  }
  connect(UpButton, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
  associate_->installEventFilter(this);
}

void TUpDown::SetRange(int min, int max) {
  min_ = min;
  // Keeps the limits in order, as std::clamp requires: (5, 3) becomes 5 to 5.
  max_ = std::max(min, max);
  SetPosition(position_);
}

int TUpDown::Position() const {
  bool ok = false;
  const int typed = associate_->text().trimmed().toInt(&ok);
  // With range 1 to 10000, typing 20000 after 300 returns 300 and leaves the text alone.
  if (ok && typed >= min_ && typed <= max_) position_ = typed;
  return position_;
}

void TUpDown::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  associate_->setText(QString::number(position_));
}

void TUpDown::Step(int direction) {
  // Added in 64 bits so that it cannot overflow before the clamp: 9950 plus 100 ends at 10000.
  const int64_t next = int64_t(Position()) + int64_t(direction) * increment_;
  SetPosition(int(std::clamp<int64_t>(next, min_, max_)));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? +1 : -1);
      // Consumes the key, so the edit does not handle it too.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent*) {
  const int half = height() / 2;
  UpButton->setGeometry(0, 0, width(), half);
  // Takes the odd pixel: a height of 21 splits into 10 and 11.
  DownButton->setGeometry(0, half, width(), height() - half);
}
