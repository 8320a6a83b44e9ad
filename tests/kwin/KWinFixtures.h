#pragma once
// What the KWin bed's tests share: a window of known pixels, the program run
// to its end, and KWin's picker driven through kwin_fake_input.
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QWidget>

#include "support/ProgramRun.h"

namespace kwintest {

// Known pixels: neighbours differ in every row and column.
inline QImage Pattern(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + x / 3) & 255, (x ^ y) & 255));
  return image;
}

// A window showing Pattern of its own size in device pixels, pixel for pixel.
class TKnownWindow : public QWidget {
 public:
  TKnownWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }
  bool Painted = false;
  // What it shows at its present size.
  QImage Expected() const { return Pattern(size() * devicePixelRatioF()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.size() != size() * devicePixelRatioF()) {
      image_ = Expected();
      image_.setDevicePixelRatio(devicePixelRatioF());
    }
    QPainter(this).drawImage(0, 0, image_);
    Painted = true;
  }

 private:
  QImage image_;
};

using TRun = fixtures::TProgramRun;

inline TRun RunProgram(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(10000)) return {};
  return fixtures::FinishProgram(p);
}

// The program run with args while its user answers KWin's picker with input
// (kwin_fake_input's arguments): KWin starts the picker when the program asks
// it to, which nothing outside tells, so the input is sent again until the
// program ends. Input that comes before the picker goes to the window under
// the pointer (ours), which ignores it.
inline TRun RunAnsweringPicker(const QStringList& args, const QStringList& input) {
  constexpr int kAnswerEveryMs = 250, kGiveUpMs = 60000;
  QProcess p;
  p.start(LUMEDA_PROGRAM, args);
  if (!p.waitForStarted(10000)) return {};
  QElapsedTimer clock;
  clock.start();
  while (p.state() != QProcess::NotRunning && clock.elapsed() < kGiveUpMs) {
    if (QProcess::execute(LUMEDA_FAKE_INPUT, input) != 0) break;
    fixtures::WaitFor([&] { return p.state() == QProcess::NotRunning; }, kAnswerEveryMs);
  }
  return fixtures::FinishProgram(p);
}

}  // namespace kwintest
