#pragma once
// The raw Wayland window of known pixels (tests/wayland/known_pixels_client.cpp)
// run for a test: it draws fixtures::Pattern at the output's own resolution,
// whatever the output's scale, where a Qt 6.4 window cannot.
#include <QProcess>
#include <QSize>
#include <QString>

#include "support/Wait.h"

namespace fixtures {

class TKnownPixelsClient {
 public:
  // Full screen without a size; else that logical size.
  explicit TKnownPixelsClient(const QString& title, QSize logical = {}) {
    QStringList args{title};
    if (!logical.isEmpty()) args << QStringLiteral("%1x%2").arg(logical.width()).arg(logical.height());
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

  // What it said, for a failure's message.
  std::string Said() { return (said_ + process_.readAllStandardError()).toStdString(); }

 private:
  QProcess process_;
  QByteArray said_;
};

}  // namespace fixtures
