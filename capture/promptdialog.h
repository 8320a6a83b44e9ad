#pragma once
// The info window shown over the capture overlays: a small tool window with a
// line of guidance. Esc hides it.
#include <QDialog>

class QLabel;

class TfrmPosition : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPosition(QWidget* parent = nullptr, Qt::WindowFlags extra = {});
  ~TfrmPosition() override;

  QLabel* Label1 = nullptr;
  int TMx = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// The current info window, or nullptr.
extern TfrmPosition* frmPosition;
