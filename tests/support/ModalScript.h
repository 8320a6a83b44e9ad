#pragma once
// Answers modal windows that a call under test opens: each step runs on the
// active modal widget (polled every 20 ms) until it returns true, then the
// next step waits for its own window.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalScript {
 public:
  using Step = std::function<bool(QWidget* modal)>;
  ModalScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(20);
  }
  ModalScript& then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  bool done() const { return steps_.empty(); }

  // A step that answers the next message box with OK, keeping its text.
  static Step AcceptMessageBox(QString* text) {
    return [text](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return false;
      *text = box->text();
      box->accept();
      return true;
    };
  }

  // A step that types path into the next file dialog's name box and presses
  // Return, as a user does, until the dialog takes it.
  static Step ChooseInFileDialog(const QString& path) {
    return [path](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
      if (!name) return false;
      name->setFocus();
      name->setText(path);
      QTest::keyClick(name, Qt::Key_Return);
      return !dialog->isVisible();
    };
  }

 private:
  void poll() {
    if (steps_.empty()) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && steps_.front()(modal)) steps_.pop_front();
  }
  QTimer timer_;
  std::deque<Step> steps_;
};
