// Entry point of every test program: a real QApplication on the X server
// that scripts/test started.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "platform/Session.h"

int main(int argc, char** argv) {
  // What Qt writes for itself (the file dialog's state) goes to a settings
  // folder of this program's own, removed when it ends.
  QTemporaryDir configHome, stateHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  qputenv("XDG_STATE_HOME", stateHome.path().toUtf8());  // and the logs of the programs it starts
  platform::EnableWaylandBackend();
  int status = 1;
  {
    QApplication app(argc, argv);
    // Qt fixes where its settings live on their first use: here.
    QSettings(QSettings::UserScope, "QtProject").allKeys();
    ::testing::InitGoogleTest(&argc, argv);
    status = RUN_ALL_TESTS();
  }
  return status;
}
