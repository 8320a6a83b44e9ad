#include "platform/DetachedProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "platform/Error.h"

namespace {

// Closes every descriptor from `from` up to (not including) `to`.
void CloseRange(int from, int to) {
  if (from >= to) return;
  if (::close_range(unsigned(from), unsigned(to - 1), 0) == 0) return;
  for (int fd = from; fd < to; ++fd) ::close(fd);
}

// The child's side, between fork and exec: only async-signal-safe calls.
// Tells errno on report when exec fails.
[[noreturn]] void BecomeProgram(char* const* argv, int devNull, int log, int keepFd, int report,
                                int fdLimit) {
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(devNull, STDIN_FILENO) < 0 || ::dup2(devNull, STDOUT_FILENO) < 0 ||
      ::dup2(log, STDERR_FILENO) < 0 || ::chdir("/") != 0) {
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
  }
  const int keep = keepFd > STDERR_FILENO ? keepFd : report;
  const int lo = std::min(keep, report), hi = std::max(keep, report);
  CloseRange(STDERR_FILENO + 1, lo);
  CloseRange(lo + 1, hi);
  CloseRange(hi + 1, fdLimit);
  ::fcntl(keep, F_SETFD, keep == report ? FD_CLOEXEC : 0);
  ::execv(argv[0], argv);
  const int err = errno;
  (void)!::write(report, &err, sizeof err);
  ::_exit(127);
}

// fd moved above the standard descriptors when it is one of them (they are
// closed in this program), so that the child's dup2 onto them never meets it.
int AboveStandard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

}  // namespace

bool StartDetached(const QString& program, const QStringList& args, int keepFd, const QString& logPath,
                   QString* error) {
  const auto failed = [&](int err) {
    return Fail(error, QStringLiteral("não foi possível iniciar %1: %2")
                           .arg(program, QString::fromLocal8Bit(std::strerror(err))));
  };
  // Everything the child needs is made before the fork: after it, in a
  // program with threads, only async-signal-safe calls are allowed.
  std::vector<QByteArray> words{QFile::encodeName(program)};
  for (const QString& arg : args) words.push_back(QFile::encodeName(arg));
  std::vector<char*> argv;
  for (QByteArray& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int devNull = AboveStandard(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (devNull < 0) return failed(errno);
  int log = logPath.isEmpty()
                ? -1
                : AboveStandard(::open(QFile::encodeName(logPath).constData(),
                                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
  if (log < 0) log = devNull;
  rlimit limit{};
  const int fdLimit = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? int(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                          : 1 << 16;
  // The grandchild says on this pipe why exec failed; its end closes on exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int err = errno;
    if (log != devNull) ::close(log);
    ::close(devNull);
    return failed(err);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    // The middle process starts the session and leaves at once: the program
    // is then no one's child and can never get a controlling terminal.
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) BecomeProgram(argv.data(), devNull, log, keepFd, report[1], fdLimit);
    if (grandchild < 0) {
      const int err = errno;
      (void)!::write(report[1], &err, sizeof err);
    }
    ::_exit(0);
  }
  const int forkErr = child < 0 ? errno : 0;
  ::close(report[1]);
  if (log != devNull) ::close(log);
  ::close(devNull);
  int err = forkErr;
  if (child > 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    // End of file without a word: exec succeeded.
    ssize_t n;
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n != ssize_t(sizeof err)) err = 0;
  }
  ::close(report[0]);
  return err == 0 || failed(err);
}
