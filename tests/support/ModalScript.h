#pragma once
// The one driver of the modal windows that a call under test opens: each step
// runs on the active modal widget (polled every 20 ms) until it returns true,
// then the next step waits for its own window. Steps left over when the
// script goes away are dropped: a window that may show or not is no failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <functional>
#include <initializer_list>
#include <type_traits>

#include "capture/SnapshotOverlay.h"
#include "platform/Screen.h"
#include "platform/Windows.h"
#include "support/Wait.h"

class ModalScript {
 public:
  using Step = std::function<bool(QWidget* modal)>;
  ModalScript(std::initializer_list<Step> steps = {}) : steps_(steps) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(20);
  }
  ModalScript& then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  bool done() const { return steps_.empty(); }

  // A step that runs action once a window of type T is up as a user sees it
  // (ReadyForUser); for windows driven by real input or the window system.
  template <class T = QWidget>
  static Step WhenShown(std::function<void(std::type_identity_t<T>*)> action) {
    return [action](QWidget* modal) {
      T* w = qobject_cast<T*>(modal);
      if (!w || !w->isVisible() || !w->windowHandle() || !w->windowHandle()->isExposed()) return false;
      EXPECT_TRUE(fixtures::WaitFor([w] { return ReadyForUser(w); }, 10000))
          << qPrintable(w->objectName()) << " showed but was not mapped, active and in place within 10 s";
      action(w);
      return true;
    };
  }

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

  // Mapped on the X server, active, and an overlay covering its monitor:
  // real input and the window manager's commands reach it.
  static bool ReadyForUser(QWidget* w) {
    if (!w->isActiveWindow() || !platform::WaitUntilViewable(w->winId(), 0)) return false;
    auto* overlay = qobject_cast<TSnapshotOverlay*>(w);
    return !overlay || w->geometry() == platform::ToQtGlobal(platform::Monitors()[size_t(overlay->M)]);
  }

 private:
  void poll() {
    if (steps_.empty() || running_) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    running_ = true;  // a step that waits runs the event loop
    const bool stepDone = steps_.front()(modal);
    running_ = false;
    if (stepDone) steps_.pop_front();
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool running_ = false;
};
