#pragma once
// The info window shown over the capture overlays: a small panel with a line
// of guidance. It is a child of its overlay, so it is always drawn above it
// and goes with it; it is never part of a capture. Esc hides it.
#include <QDialog>
#include <QPointer>

class QLabel;

class TfrmPosition : public QDialog {
  Q_OBJECT
 public:
  // A child widget of overlay (a top-level window only without an overlay).
  explicit TfrmPosition(QWidget* overlay = nullptr);
  ~TfrmPosition() override;

  QLabel* Label1 = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// The current info window; cleared when it goes.
extern QPointer<TfrmPosition> frmPosition;
