// The built program as a whole, driven from outside like a user would.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "support/XServer.h"

namespace {
// Starts the program with its own settings folder and waits for its window.
QString startProgram(QProcess& program, const QString& configDir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", configDir);
  program.setProcessEnvironment(env);
  program.start(LUMEDA_PROGRAM, {});
  if (!program.waitForStarted(10000)) return {};
  return testx::ShellOutput(
             "timeout 20 xdotool search --sync --onlyvisible --name '^Lumeda Captura$' | head -n1")
      .trimmed();
}
}  // namespace

TEST(Program, StartsShowsItsWindowAndEscapeEndsIt) {
  QTemporaryDir config;
  QProcess program;
  const QString window = startProgram(program, config.path());
  ASSERT_FALSE(window.isEmpty()) << "no main window appeared";
  // The first run created the settings database with the program key.
  EXPECT_TRUE(QFile::exists(config.filePath("lumeda/registry.db")));
  testx::Shell(QString("xdotool windowactivate --sync %1 key Escape").arg(window));
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST(Program, TheWindowSystemsCloseCommandEndsItWithoutQuestions) {
  QTemporaryDir config;
  QProcess program;
  const QString window = startProgram(program, config.path());
  ASSERT_FALSE(window.isEmpty());
  testx::Shell(QString("wmctrl -i -c %1").arg(window));
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitCode(), 0);
}
