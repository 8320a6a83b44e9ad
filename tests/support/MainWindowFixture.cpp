#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "support/XServer.h"

QImage PatternImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x + y) % 256));
  return image;
}

QString MessageShownBy(const std::function<void()>& trigger) {
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  closer.start(50);
  trigger();
  closer.stop();
  return shown;
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(configDir.isValid());
  qputenv("XDG_CONFIG_HOME", configDir.path().toUtf8());
  QApplication::clipboard()->clear();
  create();
}

void MainWindowTest::TearDown() { destroy(); }

void MainWindowTest::Restart() {
  destroy();
  create();
}

void MainWindowTest::create() {
  main = std::make_unique<TFormMain>();
  FormMain = main.get();
  config = std::make_unique<TFormConfig>(main.get());
  FormConfig = config.get();
  fullScreen = std::make_unique<TFullScreen>(main.get());
  FullScreen = fullScreen.get();
  sobre = std::make_unique<TFormSobre>(main.get());
  FormSobre = sobre.get();
  main->show();
  testx::Pump(50);
}

void MainWindowTest::destroy() {
  sobre.reset();
  fullScreen.reset();
  config.reset();
  main.reset();
  FormMain = nullptr;
  FormConfig = nullptr;
  FullScreen = nullptr;
  FormSobre = nullptr;
}

void MainWindowTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* focus = QApplication::focusWidget();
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
