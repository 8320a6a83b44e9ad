#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QScrollArea;

// The full-screen viewer: a borderless window on top of everything that covers
// the screen and shows one picture at its own size, centred, until the user
// clicks or types a character.
class TFullScreen : public QDialog {
  Q_OBJECT
 public:
  explicit TFullScreen(QWidget* parent = nullptr);

  QScrollArea* ScrollBox1;
  QLabel* Image1;

  // Shows `picture` and blocks (modally) until the viewer is closed.
  void ShowPicture(const QImage& picture);

  // Puts `picture` into the viewer without showing it.
  void SetPicture(const QImage& picture);

  void Image1Click();
  void FormKeyPress(QChar key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool handleMouse(QEvent* event);
  void coverScreen();

  // A click counts only when its press happened in the viewer too, so the
  // release of the double click that opened it does not close it at once.
  bool pressed_ = false;
};

extern TFullScreen* FullScreen;
