#include "platform/FileSave.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool Exists(const QByteArray& path) {
  struct stat st;
  // Anything under that name counts, even a dangling link: we never write through it.
  return ::lstat(path.constData(), &st) == 0 || errno != ENOENT;
}

// Writes all of bytes to fd, then flushes them to the disk.
int WriteAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(std::min<qint64>(left, qint64(1) << 30)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    left -= n;
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Makes the directory entries created in folder durable.
void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

enum class Publish { Done, NameTaken, Unsupported, Failed };

// Gives the fully written temporary file its final name, failing if the name
// exists. Hard links are atomic and exclusive; file systems without them
// (FAT, some network shares) get an exclusive rename instead.
Publish PublishFile(const QByteArray& temp, const QByteArray& target, int* err) {
  if (::link(temp.constData(), target.constData()) == 0) return Publish::Done;
  *err = errno;
  if (*err == EEXIST) return Publish::NameTaken;
  if (*err != EPERM && *err != EOPNOTSUPP && *err != ENOSYS && *err != EMLINK) return Publish::Failed;
  if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
    return Publish::Done;
  *err = errno;
  if (*err == EEXIST) return Publish::NameTaken;
  if (*err == EINVAL || *err == ENOSYS || *err == EOPNOTSUPP) return Publish::Unsupported;
  return Publish::Failed;
}

// Last resort where neither links nor exclusive renames exist: create the
// final name exclusively and write into it, removing it again on failure.
int WriteExclusive(const QByteArray& target, const QByteArray& bytes) {
  const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(target.constData());
  return err;
}

TSaveResult Failure(const QString& text) {
  TSaveResult result;
  result.error = text;
  return result;
}

}  // namespace

TSaveResult SaveNewImageFile(const QString& folder, int64_t firstNumber, const QByteArray& bytes,
                             const SaveBeforePublish& beforePublish) {
  if (bytes.isEmpty()) return Failure(QStringLiteral("A imagem está vazia: não há nada para gravar."));
  if (folder.isEmpty()) return Failure(QStringLiteral("Não foi escolhida nenhuma pasta de imagens."));
  QString dir = folder;
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  const QString shownDir = dir.chopped(1).isEmpty() ? dir : dir.chopped(1);

  // 1. The whole picture goes to a hidden temporary file in the same folder
  //    (same file system, so it can be given its final name without copying).
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = Native(dir + QStringLiteral(".IMG_%1_%2.tmp")
                            .arg(::getpid())
                            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100))
      return Failure(QStringLiteral("Não foi possível criar um ficheiro na pasta \"%1\": %2")
                         .arg(shownDir, ErrnoText(errno)));
  }
  int err = WriteAll(fd, bytes);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(temp.constData());
    return Failure(QStringLiteral("Não foi possível escrever a imagem na pasta \"%1\": %2")
                       .arg(shownDir, ErrnoText(err)));
  }

  // 2. Lowest free name from firstNumber; if another writer takes it before
  //    we publish, go on to the next one. Nothing existing is ever replaced.
  int64_t n = firstNumber;
  for (;;) {
    QString name, path;
    QByteArray target;
    for (;; ++n) {
      name = QStringLiteral("IMG_%1.jpg").arg(n);
      path = dir + name;
      target = Native(path);
      if (!Exists(target)) break;
    }
    if (beforePublish) beforePublish(path);
    const Publish outcome = PublishFile(temp, target, &err);
    if (outcome == Publish::NameTaken) {
      ++n;
      continue;
    }
    if (outcome == Publish::Unsupported) {
      err = WriteExclusive(target, bytes);
      if (err == EEXIST) {
        ++n;
        continue;
      }
    }
    ::unlink(temp.constData());  // after a link: the file lives on under its new name
    if (outcome == Publish::Failed || (outcome == Publish::Unsupported && err != 0))
      return Failure(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(path, ErrnoText(err)));
    SyncFolder(Native(dir));
    TSaveResult result;
    result.ok = true;
    result.path = path;
    result.fileName = name;
    return result;
  }
}
