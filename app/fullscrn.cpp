#include "app/fullscrn.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>

#include "platform/Screen.h"

TFullScreen* FullScreen = nullptr;

TFullScreen::TFullScreen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FullScreen");
  setWindowTitle("FullScreen");

  // Background in the system's window (document) colour.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Base));
  setPalette(pal);
  setAutoFillBackground(true);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setPalette(pal);
  ScrollBox1->viewport()->setAutoFillBackground(true);
  ScrollBox1->viewport()->installEventFilter(this);

  Image1 = new QLabel;
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setAutoFillBackground(false);
  Image1->installEventFilter(this);
  ScrollBox1->setWidget(Image1);
}

void TFullScreen::SetPicture(const QImage& picture) {
  // One picture pixel per screen pixel, also on a scaled (high-density)
  // screen, where that is the monitor's scale and not Qt's ratio (a
  // fractional Wayland scale that Qt rounds up).
  const qreal ratio = platform::PhysicalScale(screen());
  QPixmap pixmap = QPixmap::fromImage(picture);
  pixmap.setDevicePixelRatio(ratio);
  Image1->setPixmap(pixmap);
  // The image fills the box but never shrinks below the picture, so a picture
  // larger than the screen scrolls instead of being squeezed.
  Image1->setMinimumSize((QSizeF(picture.size()) / ratio).toSize());
}

void TFullScreen::ShowPicture(const QImage& picture) {
  SetPicture(picture);
  pressed_ = false;
  exec();
}

void TFullScreen::Image1Click() { accept(); }

void TFullScreen::FormKeyPress(QChar) { accept(); }

void TFullScreen::coverScreen() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  setGeometry(screen->geometry());
  ScrollBox1->setGeometry(rect());
}

void TFullScreen::showEvent(QShowEvent* event) {
  coverScreen();
  QDialog::showEvent(event);
  activateWindow();
  setFocus();
}

bool TFullScreen::handleMouse(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    pressed_ = true;
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    if (pressed_) {
      pressed_ = false;
      Image1Click();
    }
    return true;
  }
  return false;
}

bool TFullScreen::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == Image1 || watched == ScrollBox1->viewport()) && handleMouse(event)) return true;
  return QDialog::eventFilter(watched, event);
}

void TFullScreen::mousePressEvent(QMouseEvent* event) {
  if (!handleMouse(event)) QDialog::mousePressEvent(event);
}

void TFullScreen::mouseReleaseEvent(QMouseEvent* event) {
  if (!handleMouse(event)) QDialog::mouseReleaseEvent(event);
}

void TFullScreen::keyPressEvent(QKeyEvent* event) {
  // Any key that types a character closes the viewer, Escape, Enter and the
  // space bar included; arrows, function keys and modifiers alone do not.
  const QString text = event->text();
  if (!text.isEmpty()) {
    FormKeyPress(text.front());
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape: FormKeyPress(QChar(0x1b)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: FormKeyPress(QChar('\r')); return;
    default: break;
  }
  event->accept();
}
