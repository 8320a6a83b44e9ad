#pragma once
// The application's screen cursor while something takes a while: one guard,
// one override cursor. Guards nest; the outermost one's end restores the
// normal cursor on every way out of its scope.
#include <QApplication>
#include <QCursor>

class TBusyCursor {
 public:
  explicit TBusyCursor(Qt::CursorShape shape = Qt::WaitCursor) {
    QApplication::setOverrideCursor(QCursor(shape));
  }
  ~TBusyCursor() { Release(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

  // Ends the busy state before the scope does (e.g. before a message box).
  void Release() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};
