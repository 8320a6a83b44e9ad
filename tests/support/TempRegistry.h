#pragma once
// Points both registry databases at files in a fresh temporary folder for
// the life of a test, and restores the environment afterwards.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <ostream>

#include "platform/Registry.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// The message of the exception of type E that f raises, or "<sem erro>".
template <typename E, typename F>
QString ErrorOf(F&& f) {
  try {
    f();
  } catch (const E& error) {
    return QString::fromUtf8(error.what());
  }
  return QStringLiteral("<sem erro>");
}

class TempRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    userDb_ = dir_.filePath("user/registry.db");
    machineDb_ = dir_.filePath("machine/registry.db");
    qputenv("LUMEDA_REGISTRY_DB", userDb_.toUtf8());
    qputenv("LUMEDA_MACHINE_REGISTRY_DB", machineDb_.toUtf8());
    qunsetenv("LUMEDA_REGISTRY_UNPRIVILEGED");
  }
  void TearDown() override {
    qunsetenv("LUMEDA_REGISTRY_DB");
    qunsetenv("LUMEDA_MACHINE_REGISTRY_DB");
    qunsetenv("LUMEDA_REGISTRY_UNPRIVILEGED");
  }

  static void SetPrivileged(bool privileged) {
    qputenv("LUMEDA_REGISTRY_UNPRIVILEGED", privileged ? "0" : "1");
  }
  static QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
  }
  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QTemporaryDir dir_;
  QString userDb_;
  QString machineDb_;
};
