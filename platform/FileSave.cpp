#include "platform/FileSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Error.h"
#include "platform/PathText.h"

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString Shown(const QString& path) {
  QString text = path;
  return ElidedPath(text.replace(QChar(0), QStringLiteral("\\0")));
}

enum class Name { Free, Taken, Unknown };

Name Probe(const QByteArray& path, int* err) {
  struct stat st;
  // Anything under that name counts, even a dangling link: we never write through it.
  if (::lstat(path.constData(), &st) == 0) return Name::Taken;
  if (errno == ENOENT) return Name::Free;
  *err = errno;
  return Name::Unknown;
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

const QRegularExpression& TempNamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\.IMG_(\\d+)_[0-9a-f]{16}\\.tmp$"));
  return pattern;
}

// The signals that tell a program to stop.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t StopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int sig : kStopSignals) ::sigaddset(&set, sig);
  return set;
}

// The temporary name a stop signal removes before the program ends of it.
char gStopRemoves[PATH_MAX];
volatile sig_atomic_t gStopRemovesSet = 0;

void RemoveAndStop(int sig) {
  if (gStopRemovesSet) ::unlink(gStopRemoves);
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once this handler returns: the program ends as it would have
}

// While one lives, a stop signal that would end the program (left at its
// default) first removes the temporary name Watch gave it, so a program
// stopped in the middle of a write leaves no file behind.
class TRemovedOnStop {
 public:
  TRemovedOnStop() {
    struct sigaction action {};
    action.sa_handler = RemoveAndStop;
    action.sa_mask = StopSignals();
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      struct sigaction old {};
      if (::sigaction(kStopSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      installed_[i] = ::sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
  }
  ~TRemovedOnStop() {
    Forget();
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
      if (installed_[i]) ::signal(kStopSignals[i], SIG_DFL);
  }
  TRemovedOnStop(const TRemovedOnStop&) = delete;
  TRemovedOnStop& operator=(const TRemovedOnStop&) = delete;

  void Watch(const QByteArray& name) {
    Forget();
    if (size_t(name.size()) >= sizeof gStopRemoves) return;
    std::memcpy(gStopRemoves, name.constData(), size_t(name.size()) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gStopRemovesSet = 1;
  }
  void Forget() {
    gStopRemovesSet = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }

 private:
  bool installed_[std::size(kStopSignals)] = {};
};

// Holds the stop signals back in this thread while it lives: what runs meanwhile
// runs to its end.
class TStopHeld {
 public:
  TStopHeld() {
    const sigset_t stop = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &stop, &old_);
  }
  ~TStopHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  TStopHeld(const TStopHeld&) = delete;
  TStopHeld& operator=(const TStopHeld&) = delete;

 private:
  sigset_t old_;
};

// Gives the anonymous file fd the name target; -1 with errno set when it cannot.
int LinkAnonymous(int fd, const QByteArray& target) {
  // Linking by descriptor needs a capability most users lack; the /proc
  // name of the descriptor does the same for everyone.
  const int rc = ::linkat(fd, "", AT_FDCWD, target.constData(), AT_EMPTY_PATH);
  if (rc == 0 || (errno != ENOENT && errno != EPERM)) return rc;
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
}

// The file the picture is written to before it gets its name: anonymous
// (O_TMPFILE) where the file system can, so a killed save leaves nothing;
// otherwise a hidden name that RemoveStaleTemporaryFiles recognises.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (stream_) std::fclose(stream_);
    if (fd_ >= 0) ::close(fd_);
    // After a link or rename the file lives on under its final name.
    if (!name_.isEmpty()) ::unlink(name_.constData());
  }

  // Returns 0 or the errno of the failure.
  int Create(const QString& dir) {
    fd_ = ::open(Native(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    RemoveStaleTemporaryFiles(dir);
    for (int attempt = 0;; ++attempt) {
      name_ = Native(dir + QStringLiteral(".IMG_%1_%2.tmp")
                               .arg(::getpid())
                               .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
      fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return 0;
      const int err = errno;
      name_.clear();
      if (err != EEXIST || attempt >= 100) return err;
    }
  }

  // A file beside target, for one that replaces it: anonymous where the
  // file system can, else under a hidden name (".name.XXXXXX"), which *stop
  // removes if the program is told to stop. Returns 0 or the errno of the failure.
  int CreateBeside(const QString& target, TRemovedOnStop* stop) {
    fd_ = ::open(Native(QFileInfo(target).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return 0;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    name_ = HiddenNameBeside(target);
    fd_ = ::mkstemp(name_.data());
    if (fd_ >= 0) {
      stop->Watch(name_);
      return 0;
    }
    const int err = errno;
    name_.clear();
    return err;
  }

  int Write(const QByteArray& bytes) { return WriteAll(fd_, bytes); }

  int Chmod(mode_t mode) { return ::fchmod(fd_, mode) == 0 ? 0 : errno; }

  // The file as a stream, which owns the descriptor from then on; null with
  // errno set when it cannot be had.
  std::FILE* Stream() {
    stream_ = ::fdopen(fd_, "wb");
    if (stream_) fd_ = -1;
    return stream_;
  }

  // Closes the stream and gives the file target's name, replacing what was
  // there. An anonymous file first gets a hidden name of its own (linking
  // never replaces); the stop signals wait meanwhile, so no stop leaves that
  // name behind. Returns 0 or the errno of the failure.
  int ReplaceTarget(const QString& target, TRemovedOnStop* stop) {
    const TStopHeld held;
    if (name_.isEmpty()) {
      for (int attempt = 0;; ++attempt) {
        QByteArray name = HiddenNameBeside(target);
        name.replace("XXXXXX", QByteArray::number(QRandomGenerator::global()->generate(), 36));
        stop->Watch(name);  // for the other threads, which the stop signals still reach
        if (LinkAnonymous(::fileno(stream_), name) == 0) {
          name_ = name;
          break;
        }
        const int err = errno;
        if (err != EEXIST || attempt >= 100) return err;
      }
    }
    const int rc = std::fclose(stream_);
    stream_ = nullptr;
    if (rc != 0) return errno;
    if (::rename(name_.constData(), Native(target).constData()) != 0) return errno;
    stop->Forget();
    name_.clear();
    return 0;
  }

  enum class Publish { Done, NameTaken, Unsupported, Failed };

  // Gives the fully written file its final name, failing if the name exists.
  // Hard links are atomic and exclusive; file systems without them (FAT, some
  // network shares) get an exclusive rename of the named file instead.
  Publish PublishAs(const QByteArray& target, int* err) {
    int rc;
    if (name_.isEmpty()) {
      rc = LinkAnonymous(fd_, target);
    } else {
      rc = ::link(name_.constData(), target.constData());
    }
    if (rc == 0) return Publish::Done;
    *err = errno;
    if (*err == EEXIST) return Publish::NameTaken;
    if (name_.isEmpty() || (*err != EPERM && *err != EOPNOTSUPP && *err != ENOSYS && *err != EMLINK))
      return Publish::Failed;
    if (::renameat2(AT_FDCWD, name_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
      return Publish::Done;
    *err = errno;
    if (*err == EEXIST) return Publish::NameTaken;
    if (*err == EINVAL || *err == ENOSYS || *err == EOPNOTSUPP) return Publish::Unsupported;
    return Publish::Failed;
  }

 private:
  static QByteArray HiddenNameBeside(const QString& target) {
    const QFileInfo info(target);
    return Native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
  }

  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  QByteArray name_;
};

// The mode a new file gets: the one of the file it replaces, else what the
// umask leaves of rw-rw-rw- (as open(2) would give it).
mode_t NewFileMode(const QByteArray& path) {
  struct stat st {};
  if (::stat(path.constData(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

bool CheckImageFolder(const QString& folder, QString* error) {
  if (folder.isEmpty()) return Fail(error, QStringLiteral("Não foi escolhida nenhuma pasta de imagens."));
  const QString shown =
      Shown(folder.size() > 1 && folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder);
  if (!IsFaithfulPath(folder))
    return Fail(
        error, QStringLiteral("O nome da pasta \"%1\" não é um caminho utilizável: tem caracteres inválidos.")
                   .arg(shown));
  if (!QDir::isAbsolutePath(folder))
    return Fail(error, QStringLiteral("A pasta \"%1\" não é um caminho absoluto.").arg(shown));
  struct stat st;
  if (::stat(Native(folder).constData(), &st) != 0)
    return Fail(error,
                QStringLiteral("Não foi possível usar a pasta \"%1\": %2").arg(shown, ErrnoText(errno)));
  if (!S_ISDIR(st.st_mode)) return Fail(error, QStringLiteral("\"%1\" não é uma pasta.").arg(shown));
  return true;
}

TSaveResult SaveNewImageFile(const QString& folder, int64_t firstNumber, const QByteArray& bytes,
                             const SaveBeforePublish& beforePublish) {
  if (bytes.isEmpty()) return Failure(QStringLiteral("A imagem está vazia: não há nada para gravar."));
  QString error;
  if (!CheckImageFolder(folder, &error)) return Failure(error);
  QString dir = folder;
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  const QString shownDir = Shown(dir.size() > 1 ? dir.chopped(1) : dir);

  // 1. The whole picture goes to a temporary file in the same folder (same
  //    file system, so it can be given its final name without copying).
  TempFile temp;
  int err = temp.Create(dir);
  if (err != 0)
    return Failure(QStringLiteral("Não foi possível criar um ficheiro na pasta \"%1\": %2")
                       .arg(shownDir, ErrnoText(err)));
  err = temp.Write(bytes);
  if (err != 0)
    return Failure(QStringLiteral("Não foi possível escrever a imagem na pasta \"%1\": %2")
                       .arg(shownDir, ErrnoText(err)));

  // 2. Lowest free name from firstNumber; if another writer takes it before
  //    we publish, go on to the next one. Nothing existing is ever replaced.
  const int64_t last =
      firstNumber > INT64_MAX - (kMaxNameSearch - 1) ? INT64_MAX : firstNumber + kMaxNameSearch - 1;
  const auto noFreeName = [&] {
    return Failure(QStringLiteral("Não há nenhum nome livre de IMG_%1.jpg a IMG_%2.jpg na pasta \"%3\".")
                       .arg(firstNumber)
                       .arg(last)
                       .arg(shownDir));
  };
  int64_t n = firstNumber;
  for (;;) {
    QString name, path;
    QByteArray target;
    for (;; ++n) {
      name = QStringLiteral("IMG_%1.jpg").arg(n);
      path = dir + name;
      target = Native(path);
      const Name state = Probe(target, &err);
      if (state == Name::Free) break;
      if (state == Name::Unknown)
        return Failure(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Shown(path), ErrnoText(err)));
      if (n == last) return noFreeName();
    }
    if (beforePublish) beforePublish(path);
    const TempFile::Publish outcome = temp.PublishAs(target, &err);
    if (outcome == TempFile::Publish::Unsupported) err = WriteExclusive(target, bytes);
    if (outcome == TempFile::Publish::NameTaken ||
        (outcome == TempFile::Publish::Unsupported && err == EEXIST)) {
      if (n == last) return noFreeName();
      ++n;
      continue;
    }
    if (outcome == TempFile::Publish::Failed || (outcome == TempFile::Publish::Unsupported && err != 0))
      return Failure(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(Shown(path), ErrnoText(err)));
    SyncFolder(Native(dir));
    TSaveResult result;
    result.ok = true;
    result.path = path;
    result.fileName = name;
    return result;
  }
}

int RemoveStaleTemporaryFiles(const QString& folder, int64_t minAgeSeconds) {
  DIR* dir = ::opendir(Native(folder).constData());
  if (!dir) return 0;
  const int dirFd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const QRegularExpressionMatch match = TempNamePattern().match(QFile::decodeName(entry->d_name));
    if (!match.hasMatch()) continue;
    bool ok = false;
    const qlonglong pid = match.captured(1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT32_MAX) continue;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its writer may still be at work
    struct stat st;
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < minAgeSeconds) continue;
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

bool WriteFileAtomically(const QString& path, const TFileWriter& write, QString* error) {
  const auto fail = [&](const QString& why) {
    *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
  };
  TRemovedOnStop stop;  // outlives temp, whose name it may remove
  TempFile temp;
  int err = temp.CreateBeside(path, &stop);
  if (err == 0) err = temp.Chmod(NewFileMode(Native(path)));
  std::FILE* file = err == 0 ? temp.Stream() : nullptr;
  if (!file) return fail(ErrnoText(err != 0 ? err : errno));
  QString why;
  const bool ok = write(file, &why) && std::fflush(file) == 0 && !std::ferror(file);
  err = errno;
  // No fsync: like scrot and cp, the file is whole for every reader once renamed.
  if (ok) err = temp.ReplaceTarget(path, &stop);
  if (!ok || err != 0) return fail(why.isEmpty() ? ErrnoText(err) : why);
  return true;
}
