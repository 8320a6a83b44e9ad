#pragma once
// Another program run to its end while this one's events keep flowing (our
// windows keep answering the compositor or the X server meanwhile).
#include <QByteArray>
#include <QProcess>

#include "support/CaptureFixtures.h"

namespace fixtures {

struct TProgramRun {
  int status = -1;  // -1: it crashed, did not start or did not end within a minute
  QByteArray err;
};

inline TProgramRun FinishProgram(QProcess& p) {
  TProgramRun r;
  if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.err = p.readAllStandardError();
  return r;
}

}  // namespace fixtures
