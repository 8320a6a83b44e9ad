/*
 * Gives each main window test its own settings folder and a shown, active, framed window. SetUp
 * redirects XDG_CONFIG_HOME before create() builds the windows, and TearDown destroys them before
 * putting the old value back. The input helpers act on that window, while MessageShownBy works
 * alone, answering boxes through a ModalScript.
 */
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "platform/Windows.h"
#include "support/CaptureFixtures.h"
#include "support/ModalScript.h"

// Each channel wraps at 256: pixel (40, 20) gets red 280 % 256 = 24, green 260 % 256 = 4 and blue
// 60.
QImage PatternImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
  return image;
}

QString MessageShownBy(const std::function<void()>& trigger) {
  QString shown;
  const ModalScript::Step accept = ModalScript::AcceptMessageBox(&shown);
  // Never done: every box that shows is answered.
  ModalScript script{[accept](QWidget* modal) {
    // Returning false keeps this step at the front of the script's queue, so it also meets the
    // next box; each answer overwrites the text.
    accept(modal);
    return false;
  }};
  trigger();
  return shown;
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(configDir.isValid());
  programConfigHome_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
  QApplication::clipboard()->clear();
  create();
}

void MainWindowTest::TearDown() {
  program.Destroy();
  qputenv("XDG_CONFIG_HOME", programConfigHome_);
}

void MainWindowTest::Restart() { create(); }

void MainWindowTest::create() {
  program.Create();
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
  // Active, as for a user: shortcuts reach only the active window.
  ASSERT_TRUE(fixtures::WaitFor([this] { return main->isActiveWindow(); }));
  // Framed and placed by the window manager, and Qt knows where.
  ASSERT_TRUE(fixtures::WaitFor([this] {
    const TRect client = platform::ClientRect(main->winId());
    return platform::FrameWindow(main->winId()) != main->winId() &&
           main->mapToGlobal(QPoint(0, 0)) == QPoint(client.Left, client.Top);
  }));
}

void MainWindowTest::Drag(TImageControl* image, QPoint from, QPoint to) {
  QTest::mousePress(image, Qt::LeftButton, {}, from);
  QTest::mouseMove(image, to);
  QTest::mouseRelease(image, Qt::LeftButton, {}, to);
}

void MainWindowTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
  // With no focus, or focus in another window, the key goes to the main window itself.
  QTest::keyClick(focus && focus->window() == main.get() ? focus : main.get(), key, modifiers);
}

void MainWindowTest::AddPictureTab(int width, int height, int icon) {
  main->AddControls();
  main->Image->Picture().AssignBitmap(TBitmap(PatternImage(width, height)));
  main->Image->PictureChanged();
  main->ScrollBox->SetHorzRange(width);
  main->ScrollBox->SetVertRange(height);
  main->Image->resize(width, height);
  main->SetTabImageIndex(main->TabSheet, icon);
}

QPoint MainWindowTest::RootPoint(QWidget* w, QPoint at) const {
  const TRect client = platform::ClientRect(w->window()->winId());
  // With the client area at (100, 50) and the point at (10, 30) within the window, this gives
  // (110, 80).
  return QPoint(client.Left, client.Top) + w->mapTo(w->window(), at);
}
