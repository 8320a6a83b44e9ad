#include "FuzzMain.h"

#include <QApplication>
#include <cstdlib>

void StartFuzzApplication() {
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  // Qt's own warnings about damaged files are expected here and only slow the run.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}
