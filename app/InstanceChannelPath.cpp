// Where the running main window listens; apart from the channel itself so
// that the command line can look for it without loading Qt Network.
#include <unistd.h>

#include <QDir>
#include <QString>

#include "app/InstanceChannel.h"

QString InstanceChannelPath() {
  QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
  display.replace(QLatin1Char('/'), QLatin1Char('_'));
  return QStringLiteral("%1/lumeda-captura-%2-%3").arg(dir).arg(::getuid()).arg(display);
}
