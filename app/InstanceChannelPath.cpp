// Where the running main window listens; apart from the channel itself so
// that the command line can look for it without loading Qt Network.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstring>

#include "app/InstanceChannel.h"

namespace {

// A folder that no other user can change under us: ours or root's, and
// either writable by no one else or sticky (like /tmp).
bool SafeParent(const QByteArray& path) {
  struct stat st;
  if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != ::getuid() && st.st_uid != 0) return false;
  return !(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX);
}

// The runtime folder when it really is this user's alone; the temporary folder otherwise.
QByteArray BaseFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (!runtime.isEmpty() && ::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::getuid() && !(st.st_mode & (S_IRWXG | S_IRWXO)))
    return runtime;
  return QFile::encodeName(QDir::tempPath());
}

QString Unsafe(const QByteArray& path) {
  return QStringLiteral("%1 não é uma pasta privada deste utilizador").arg(QFile::decodeName(path));
}

}  // namespace

TChannelPlace InstanceChannelPlace(bool create) {
  const QByteArray base = BaseFolder();
  const QByteArray folder = base + "/lumeda-captura-" + QByteArray::number(::getuid());
  if (!SafeParent(base)) return {{}, Unsafe(base)};
  if (create) {
    if (::mkdir(folder.constData(), 0700) == 0) {
      if (::chmod(folder.constData(), 0700) != 0) return {{}, Unsafe(folder)};  // whatever the umask
    } else if (errno != EEXIST) {
      return {{},
              QStringLiteral("não foi possível criar %1: %2")
                  .arg(QFile::decodeName(folder), QString::fromLocal8Bit(std::strerror(errno)))};
    }
  }
  struct stat st;
  if (::lstat(folder.constData(), &st) != 0) return {};  // none yet: no main window
  // A link, another user's folder or one others may enter is no place of ours.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700)
    return {{}, Unsafe(folder)};
  QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
  display.replace(QLatin1Char('/'), QLatin1Char('_'));
  return {QFile::decodeName(folder) + QStringLiteral("/display-") + display, {}};
}

QString InstanceChannelPath() { return InstanceChannelPlace(false).path; }
