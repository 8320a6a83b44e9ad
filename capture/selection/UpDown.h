#pragma once
// Spin buttons attached to an edit box: a click on either arrow (or the Up /
// Down key in the edit) moves the number in the edit by the increment, within
// the range. The position is the edit's number while that is a valid one in
// range, else the last valid position.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(QLineEdit* associate, QWidget* parent);

  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetRange(int min, int max);
  int Increment() const { return increment_; }
  void SetIncrement(int step) { increment_ = step; }

  int Position() const;
  // Clamps to the range and writes the number into the edit (no thousands separator).
  void SetPosition(int position);
  // One step up (+1) or down (-1) from the current position.
  void Step(int direction);

  QLineEdit* Associate() const { return associate_; }
  QToolButton* UpButton = nullptr;
  QToolButton* DownButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* associate_;
  int min_ = 0, max_ = 100, increment_ = 1;
  mutable int position_ = 0;
};
