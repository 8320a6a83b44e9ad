#pragma once
// The clipboard keepers serving the test's own X display: known by their
// arguments and by the DISPLAY they run on, so a keeper of another session
// on the machine is never taken for one of ours.
#include <sys/types.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <vector>

#include "app/CommandLine.h"

namespace fixtures {

namespace keepers {
// A file of /proc/PID as its NUL-separated words; none once the process has
// ended (a zombie keeps no command line).
inline QList<QByteArray> ProcWords(const QString& pid, const char* file) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(file)));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return all.isEmpty() ? QList<QByteArray>() : all.split('\0');
}
}  // namespace keepers

inline std::vector<pid_t> ClipboardKeepersOnOurDisplay() {
  const QByteArray ours = "DISPLAY=" + qgetenv("DISPLAY");
  std::vector<pid_t> found;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    if (!isPid || !keepers::ProcWords(entry, "cmdline").contains(kServeClipboard)) continue;
    if (keepers::ProcWords(entry, "environ").contains(ours)) found.push_back(pid);
  }
  return found;
}

// Whether every one of pids has ended.
inline bool KeepersEnded(const std::vector<pid_t>& pids) {
  return std::all_of(pids.begin(), pids.end(), [](pid_t pid) {
    return !keepers::ProcWords(QString::number(pid), "cmdline").contains(kServeClipboard);
  });
}

}  // namespace fixtures
