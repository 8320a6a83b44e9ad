#pragma once
// The raw Wayland window of known pixels (tests/wayland/known_pixels_client.cpp)
// run for a test: it draws fixtures::Pattern (or solid blocks of
// fixtures::KnownBlock) at the output's own resolution, whatever the output's
// scale, where a Qt 6.4 window cannot.
#include <QProcess>
#include <QSize>
#include <QString>

#include "support/Wait.h"

namespace fixtures {

class TKnownPixelsClient {
 public:
  enum TDrawing { kKnownPixels, kBlocks };
  // Full screen without a size; else that logical size.
  explicit TKnownPixelsClient(const QString& title, QSize logical = {}, TDrawing drawing = kKnownPixels) {
    QStringList args{title};
    if (!logical.isEmpty()) args << QStringLiteral("%1x%2").arg(logical.width()).arg(logical.height());
    if (drawing == kBlocks) args << QStringLiteral("--blocks");
    process_.start(QStringLiteral(KNOWN_PIXELS_CLIENT), args);
  }

  ~TKnownPixelsClient() {
    process_.kill();
    process_.waitForFinished();
  }
  TKnownPixelsClient(const TKnownPixelsClient&) = delete;
  TKnownPixelsClient& operator=(const TKnownPixelsClient&) = delete;

  // Whether the compositor has shown a frame of that many pixels (the
  // window's size times the scale the compositor asks for).
  bool WaitShown(QSize pixels, int timeoutMs = 20000) {
    const QByteArray line =
        QStringLiteral("shown %1 %2\n").arg(pixels.width()).arg(pixels.height()).toLatin1();
    return WaitFor(
               [&] {
                 said_ += process_.readAllStandardOutput();
                 return said_.contains(line) || process_.state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           said_.contains(line);
  }

  // Whether the compositor has last told the window that it is active (or,
  // with false, that it is not: another window took the keyboard).
  bool WaitActive(bool active, int timeoutMs = 20000) {
    const QByteArray wanted = active ? "active 1\n" : "active 0\n";
    const auto last = [&] {
      const qsizetype at = said_.lastIndexOf("active ");
      return at < 0 ? QByteArray() : said_.mid(at, 9);
    };
    return WaitFor(
               [&] {
                 said_ += process_.readAllStandardOutput();
                 return last() == wanted || process_.state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           last() == wanted;
  }

  // What it said, for a failure's message.
  std::string Said() { return (said_ + process_.readAllStandardError()).toStdString(); }

 private:
  QProcess process_;
  QByteArray said_;
};

}  // namespace fixtures
