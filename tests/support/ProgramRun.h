#pragma once
// Another program run to its end while this one's events keep flowing (our
// windows keep answering the compositor or the X server meanwhile).
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>

#include "support/CaptureFixtures.h"

namespace fixtures {

struct TProgramRun {
  int status = -1;  // -1: it crashed, did not start or did not end within a minute
  QByteArray out, err;
};

inline TProgramRun FinishProgram(QProcess& p) {
  TProgramRun r;
  if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// A rectangle as the command line takes it: "left,top,width,height".
inline QString Rect(const TRect& r) {
  return QStringLiteral("%1,%2,%3,%4").arg(r.Left).arg(r.Top).arg(r.Width()).arg(r.Height());
}

// A picture the program wrote, in the format the screen references use.
inline QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// A file the program wrote; empty when there is none.
inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace fixtures
