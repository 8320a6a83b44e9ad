// Memory of image tabs: opens 20 tabs of 1920 x 1080 pictures the way a
// capture fills them and reports the resident memory they add against the
// pictures' own pixel bytes (goal: at most 1.15x), then closes them all and
// reports what is given back.
#include <unistd.h>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/FrmMain.h"
#include "app/Program.h"

namespace {
double residentMiB() {
  QFile statm("/proc/self/statm");
  statm.open(QIODevice::ReadOnly);
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  TProgramWindows windows;
  windows.Create();
  TFormMain& main = *windows.main;
  main.show();
  settle();

  // One tab first, so the tab machinery itself is not counted as picture memory.
  main.FileNew1->setEnabled(true);
  main.FileNew1Execute();
  settle();
  const double before = residentMiB();

  constexpr int kTabs = 20, kWidth = 1920, kHeight = 1080;
  for (int i = 0; i < kTabs; ++i) {
    QImage pixels(kWidth, kHeight, QImage::Format_RGB32);
    pixels.fill(qRgb(i * 10, 255 - i * 10, 128));
    main.AddControls();
    main.Image->Picture().AssignBitmap(TBitmap(std::move(pixels)));
    main.Image->PictureChanged();
    main.ScrollBox->SetHorzRange(kWidth);
    main.ScrollBox->SetVertRange(kHeight);
    main.Image->resize(kWidth, kHeight);
    settle();
  }
  const double withTabs = residentMiB();
  const double pixelMiB = double(kTabs) * kWidth * kHeight * 4 / (1024.0 * 1024.0);
  const double ratio = (withTabs - before) / pixelMiB;

  main.FileCloseAll1Execute();
  settle();
  const double afterClose = residentMiB();

  std::printf("tabs: %d x %dx%d, pixel bytes %.1f MiB\n", kTabs, kWidth, kHeight, pixelMiB);
  std::printf("resident added by the tabs: %.1f MiB  -> %.3fx the pixel bytes (goal <= 1.15)\n",
              withTabs - before, ratio);
  std::printf("resident after closing them all: %.1f MiB above the start (%.1f MiB given back)\n",
              afterClose - before, withTabs - afterClose);
  return 0;
}
