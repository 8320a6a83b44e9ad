#pragma once
// What the KWin bed's tests share: a window of known pixels, the program run
// to its end, and KWin's picker driven through kwin_fake_input.
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QWidget>

#include "support/KnownWindow.h"
#include "support/ProgramRun.h"

namespace kwintest {

using fixtures::Pattern;
using fixtures::TKnownWindow;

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

// A fake-input device that KWin keeps while this lives: KWin's seat has a
// pointer only while there is a device, and a program started after this
// has one from the start, so none of a drag's events come before it.
class TFakePointer {
 public:
  TFakePointer() { process_.start(LUMEDA_FAKE_INPUT, {"hold"}); }
  ~TFakePointer() {
    process_.kill();
    process_.waitForFinished();
  }
  TFakePointer(const TFakePointer&) = delete;
  TFakePointer& operator=(const TFakePointer&) = delete;

  bool WaitReady() {
    return fixtures::WaitFor(
               [&] {
                 said_ += process_.readAllStandardOutput();
                 return said_.contains("ready\n") || process_.state() == QProcess::NotRunning;
               },
               10000) &&
           said_.contains("ready\n");
  }

 private:
  QProcess process_;
  QByteArray said_;
};

// The program's picture of a capture into `file` (KWin's picker answered
// with input when given); null when the run failed, which `last` tells.
inline QImage CapturedPicture(const QString& file, const QStringList& mode, const QStringList& input,
                              TRun* last) {
  QFile::remove(file);
  const QStringList args = QStringList{"--capture"} + mode + QStringList{"-o", file};
  *last = input.isEmpty() ? RunProgram(LUMEDA_PROGRAM, args) : RunAnsweringPicker(args, input);
  if (last->status != 0) return {};
  return fixtures::Rgb32(QImage(file));
}

}  // namespace kwintest
