#pragma once
// Asks the bed's sway through swaymsg, as a user's script would.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace bed {

// True when swaymsg ran and sway accepted the command; its answer in *out.
inline bool Sway(const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.start(QStringLiteral("swaymsg"), args);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return false;
  if (out) *out = p.readAllStandardOutput();
  return true;
}

}  // namespace bed
