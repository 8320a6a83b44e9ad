// The requesting side of a served capture (see app/ResidentClient.h).
#include "app/ResidentClient.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "app/InstanceChannel.h"
#include "platform/Jpeg.h"

namespace {

using TStatus = TServedCapture::TStatus;

// Longest answer line ("picture 16384 16384" and the like).
constexpr int kMaxAnswerLine = 64;

// A connected socket of ours, closed when it goes.
class TSocket {
 public:
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when nobody listens at path; *pending when someone holds it
  // without taking the connection (a full queue).
  bool Connect(const QString& path, bool* pending);
  bool PeerIsThisUser() const;
  // Each waits at most until deadline (no deadline: -1 milliseconds).
  bool Send(const QByteArray& bytes, const QElapsedTimer& clock, qint64 deadline);
  bool ReadLine(QByteArray* line, const QElapsedTimer& clock, qint64 deadline);
  bool Read(char* into, qint64 size);

 private:
  bool wait(short events, const QElapsedTimer& clock, qint64 deadline) const;
  int fd_ = -1;
};

bool TSocket::Connect(const QString& path, bool* pending) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= qsizetype(sizeof address.sun_path)) return false;
  std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  *pending = errno == EAGAIN || errno == EINPROGRESS;
  return false;
}

bool TSocket::PeerIsThisUser() const {
  struct ucred peer {};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::getuid();
}

bool TSocket::wait(short events, const QElapsedTimer& clock, qint64 deadline) const {
  for (;;) {
    const qint64 left = deadline < 0 ? -1 : std::max<qint64>(0, deadline - clock.elapsed());
    pollfd ready{fd_, events, 0};
    const int n = ::poll(&ready, 1, int(left));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

bool TSocket::Send(const QByteArray& bytes, const QElapsedTimer& clock, qint64 deadline) {
  qint64 sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
    if (n > 0)
      sent += n;
    else if ((n < 0 && errno != EAGAIN && errno != EINTR) || !wait(POLLOUT, clock, deadline))
      return false;
  }
  return true;
}

// One byte at a time: the lines are short, and what follows stays unread.
bool TSocket::ReadLine(QByteArray* line, const QElapsedTimer& clock, qint64 deadline) {
  line->clear();
  while (line->size() <= kMaxAnswerLine) {
    char c = 0;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    if (n == 1 && c == '\n') return true;
    if (n == 1)
      line->append(c);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !wait(POLLIN, clock, deadline))
      return false;
  }
  return false;
}

bool TSocket::Read(char* into, qint64 size) {
  const QElapsedTimer none;
  qint64 got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd_, into + got, size_t(size - got), 0);
    if (n > 0)
      got += n;
    else if (n == 0 || (errno != EAGAIN && errno != EINTR) || !wait(POLLIN, none, -1))
      return false;
  }
  return true;
}

// A text of `size` bytes (as the line gave it) that follows its line.
bool ReadText(TSocket& socket, const QByteArray& size, QString* text) {
  bool ok = false;
  const qint64 bytes = size.toLongLong(&ok);
  if (!ok || bytes <= 0 || bytes > kMaxServedFailureBytes) return false;
  QByteArray read(bytes, Qt::Uninitialized);
  if (!socket.Read(read.data(), bytes)) return false;
  *text = QString::fromUtf8(read);
  return true;
}

// The outcome line and what follows it; NotServed when it does not make sense.
TServedCapture ReadOutcome(TSocket& socket) {
  TServedCapture out;
  QByteArray line;
  if (!socket.ReadLine(&line, QElapsedTimer(), -1)) return out;
  QList<QByteArray> words = line.split(' ');
  // A note comes before the picture it goes with.
  QString note;
  if (words[0] == "note" && words.size() == 2) {
    if (!ReadText(socket, words[1], &note) || !socket.ReadLine(&line, QElapsedTimer(), -1)) return out;
    words = line.split(' ');
    if (words[0] != "picture") return out;
  }
  bool ok = words.size() == 1;
  if (words[0] == "cancelled" && ok) {
    out.Status = TStatus::Cancelled;
  } else if (words[0] == "picked" && words.size() == 2) {
    out.Window = QString::fromLatin1(words[1]);
    ok = IsWindowIdText(out.Window);
    out.Status = TStatus::Picked;
  } else if (words[0] == "failed" && words.size() == 2) {
    ok = ReadText(socket, words[1], &out.Error);
    out.Status = TStatus::Failed;
  } else if (words[0] == "picture" && words.size() == 3) {
    bool h = false;
    out.Width = words[1].toInt(&ok);
    out.Height = words[2].toInt(&h);
    ok = ok && h && out.Width > 0 && out.Height > 0 && int64_t(out.Width) * out.Height <= kMaxPicturePixels;
    if (ok) out.Pixels.resize(qsizetype(out.Width) * out.Height * 4);
    ok = ok && socket.Read(out.Pixels.data(), out.Pixels.size());
    out.Note = note;
    out.Status = TStatus::Picture;
  } else {
    ok = false;
  }
  return ok ? out : TServedCapture();
}

}  // namespace

QByteArray ResidentRequest(const QStringList& args) {
  QByteArray words;
  for (const QString& a : args) words += a.toUtf8() + '\0';
  return "capture " + QByteArray::number(words.size()) + '\n' + words;
}

QStringList ResidentRequestArguments(const QByteArray& words) {
  QStringList args;
  if (!words.endsWith('\0')) return args;
  for (const QByteArray& word : words.chopped(1).split('\0')) args << QString::fromUtf8(word);
  return args;
}

TServedCapture CaptureThroughResident(const QStringList& args, const TCliRequest& r) {
  TServedCapture none;
  // The other side runs elsewhere: a relative exceptions file is named from
  // here, and one this process cannot read fails here, in its own words.
  QStringList sent = args;
  if (!r.ExceptionsFile.isEmpty()) {
    if (!QFileInfo(r.ExceptionsFile).isReadable()) return none;
    sent[sent.lastIndexOf(QStringLiteral("--exceptions")) + 1] =
        QFileInfo(r.ExceptionsFile).absoluteFilePath();
  }
  const QString path = InstanceChannelPath();
  if (path.isEmpty()) return none;
  QElapsedTimer clock;
  clock.start();
  TSocket socket;
  bool pending = false;
  if (!socket.Connect(path, &pending)) {
    none.NoAnswer = pending;
    return none;
  }
  if (!socket.PeerIsThisUser()) return none;
  QByteArray line;
  // The other side says it took the request; only then is it told to go, so
  // one that answers too late never runs a capture nobody waits for.
  if (!socket.Send(ResidentRequest(sent), clock, kResidentAnswerTimeoutMs) ||
      !socket.ReadLine(&line, clock, kResidentAnswerTimeoutMs) || line != "ready") {
    none.NoAnswer = clock.elapsed() >= kResidentAnswerTimeoutMs;
    return none;
  }
  if (!socket.Send("go\n", clock, -1)) return none;
  return ReadOutcome(socket);
}
