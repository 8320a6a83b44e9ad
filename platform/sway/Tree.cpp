// sway's IPC: a message is "i3-ipc", the payload's length and the message's
// type (both 32 bits, native order), then the payload; the reply has the
// same frame. One connection per question: the tree is asked rarely.
#include "platform/sway/Tree.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <cstring>

#include "platform/Error.h"

namespace platform::sway {
namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 6 bytes of magic and two 32-bit numbers, 14 in all. kMagic is a plain array without a closing
// zero, so its sizeof is exactly the 6 bytes sent.
constexpr int kHeaderSize = sizeof kMagic + 8;
// Limits each single wait for the socket, not the whole exchange: a reply that keeps trickling in
// may take longer.
constexpr int kTimeoutMs = 3000;
// A tree of thousands of windows is still far below this.
constexpr uint32_t kMaxReply = 64u << 20;

QString Text(const char* text) { return QCoreApplication::translate("Sway", text); }

// Meant to stay one local variable per question; a copy would close the descriptor twice.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

bool Wait(int fd, short events) {
  pollfd p{fd, events, 0};
  int n;
  do n = ::poll(&p, 1, kTimeoutMs);
  while (n < 0 && errno == EINTR);
  // A hang-up alone still counts as ready, because the last bytes of a reply can be waiting behind
  // it; recv then returns them, or 0 when there are none.
  return n > 0 && !(p.revents & (POLLERR | POLLNVAL));
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    if (!Wait(fd, POLLOUT)) return false;
    // MSG_NOSIGNAL turns a connection closed by sway into an error here instead of a SIGPIPE that
    // would end the program.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A stream keeps no message borders: the 14-byte header may come as 6 and then 8 bytes, so reading
// goes on until size is reached. A connection closed before that is a failure, and a size of 0
// succeeds without waiting.
bool ReadAll(int fd, char* data, size_t size) {
  while (size > 0) {
    if (!Wait(fd, POLLIN)) return false;
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Missing members count as 0, so an absent object becomes an empty rectangle at the corner.
TRect RectOf(const QJsonObject& r) {
  return TRect::FromSize(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                         r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt());
}

struct TLayers {
  std::vector<TCompositorWindow> FullScreen, Floating, Tiled;
};

// Whether a container's children show as tabs (their title bars are the parent's).
bool Tabbed(const QJsonObject& node) {
  const QString layout = node.value(QStringLiteral("layout")).toString();
  return layout == QLatin1String("tabbed") || layout == QLatin1String("stacked");
}

// Walks the tree depth first and appends each visible view to its layer in tree order. floating is
// inherited by everything below a floating container, while tab tells only about the direct
// parent: a split inside a tabbed container gives its own children false.
void Collect(const QJsonObject& node, bool floating, bool tab, TLayers& layers) {
  // A view (a program's window) names its shell; containers of views do not.
  if (node.contains(QStringLiteral("shell"))) {
    if (!node.value(QStringLiteral("visible")).toBool()) return;
    TCompositorWindow w;
    // Read as a double because toInt would give 0 for an id beyond the range of int; whole numbers
    // stay exact up to 2^53.
    w.Id = static_cast<unsigned long>(node.value(QStringLiteral("id")).toDouble());
    // rect: the container with its borders, without its title bar (as i3
    // tells it); deco_rect: the title bar, right above rect unless the window
    // is a tab (then the tab row is its parent's, not part of the window).
    // window_rect: the program's own surface, relative to rect.
    const TRect rect = RectOf(node.value(QStringLiteral("rect")).toObject());
    // With rect starting at 50 and a title bar 25 high, the frame starts at 25. For a tab it stays
    // at 50.
    const int title = tab ? 0 : RectOf(node.value(QStringLiteral("deco_rect")).toObject()).Height();
    w.Rect = {rect.Left, rect.Top - title, rect.Right, rect.Bottom};
    const TRect inner = RectOf(node.value(QStringLiteral("window_rect")).toObject());
    w.ClientRect =
        TRect::FromSize(rect.Left + inner.Left, rect.Top + inner.Top, inner.Width(), inner.Height());
    w.Title = node.value(QStringLiteral("name")).toString();
    w.Focused = node.value(QStringLiteral("focused")).toBool();
    // Full screen is tested first, so a floating window made full screen goes to the front layer.
    if (node.value(QStringLiteral("fullscreen_mode")).toInt() != 0)
      layers.FullScreen.push_back(w);
    else
      (floating ? layers.Floating : layers.Tiled).push_back(w);
    return;
  }
  for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
    Collect(child.toObject(), floating, Tabbed(node), layers);
  // The parent's layout does not arrange its floating children, so they never count as tabs.
  for (const QJsonValue child : node.value(QStringLiteral("floating_nodes")).toArray())
    Collect(child.toObject(), true, false, layers);
}

}  // namespace

// Connects, asks and reads one reply, blocking the caller. error may be null, as Answers passes
// it, so it is handed to Fail and not written here. After a failure *reply may hold a partly
// filled buffer.
bool Ask(uint32_t type, QByteArray* reply, QString* error) {
  const QByteArray path = qgetenv("SWAYSOCK");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must be shorter than the field, which leaves at least one of the zeros set above as
  // its end.
  if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
    return Fail(error, Text("A variável SWAYSOCK não indica o canal de controlo do sway."));
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  // Non-blocking, so that only Wait decides how long send and recv may take.
  TFd socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (socket.Fd < 0 || ::connect(socket.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return Fail(error,
                Text("O sway não responde no seu canal de controlo (%1).").arg(QString::fromLocal8Bit(path)));
  char header[kHeaderSize];
  std::memcpy(header, kMagic, sizeof kMagic);
  // Length 0, since these questions carry no payload, then the type. memcpy keeps the native byte
  // order and avoids a misaligned access at offset 6.
  const uint32_t frame[2] = {0, type};
  std::memcpy(header + sizeof kMagic, frame, sizeof frame);
  uint32_t answer[2];
  if (!WriteAll(socket.Fd, header, sizeof header) || !ReadAll(socket.Fd, header, sizeof header) ||
      std::memcmp(header, kMagic, sizeof kMagic) != 0)
    return Fail(error, Text("O sway não respondeu ao pedido das janelas."));
  std::memcpy(answer, header + sizeof kMagic, sizeof answer);
  // The length comes from the other side and is checked before memory is reserved for it; up to 64
  // MiB is accepted.
  if (answer[1] != type || answer[0] > kMaxReply)
    return Fail(error, Text("O sway respondeu ao pedido das janelas com uma mensagem inesperada."));
  reply->resize(qsizetype(answer[0]));
  if (!ReadAll(socket.Fd, reply->data(), answer[0]))
    return Fail(error, Text("O sway não respondeu ao pedido das janelas."));
  return true;
}

bool Answers() {
  QByteArray reply;
  return Ask(7 /* get_version */, &reply, nullptr);
}

// For tiled C, floating A then B, and full-screen F, the result is F, B, A, C.
std::vector<TCompositorWindow> TreeWindows(const QJsonObject& tree) {
  TLayers layers;
  Collect(tree, false, false, layers);
  std::vector<TCompositorWindow> out = std::move(layers.FullScreen);
  out.insert(out.end(), layers.Floating.rbegin(), layers.Floating.rend());
  out.insert(out.end(), layers.Tiled.begin(), layers.Tiled.end());
  return out;
}

std::vector<TSwayOutput> LayoutOutputs(const QJsonArray& outputs) {
  std::vector<TSwayOutput> out;
  for (const QJsonValue& v : outputs) {
    const QJsonObject o = v.toObject();
    if (!o.value(QStringLiteral("active")).toBool()) continue;
    // A scale that is missing, zero or negative becomes 1, so ToPhysical can multiply without a
    // check.
    const double scale = o.value(QStringLiteral("scale")).toDouble(1);
    out.push_back({RectOf(o.value(QStringLiteral("rect")).toObject()), scale > 0 ? scale : 1});
  }
  return out;
}

// The result points into outputs, which must outlive it and stay unchanged. A window split 500 and
// 300 pixels wide between two outputs goes to the first; on equal areas the earlier output stays.
const TSwayOutput* OutputOf(const TRect& r, const std::vector<TSwayOutput>& outputs) {
  const TSwayOutput* best = nullptr;
  int64_t bestArea = 0;
  for (const TSwayOutput& o : outputs) {
    const TRect common = r.Intersected(o.Layout);
    const int64_t area = int64_t(common.Width()) * common.Height();
    if (!common.IsEmpty() && area > bestArea) {
      best = &o;
      bestArea = area;
    }
  }
  return best;
}

TRect ToPhysical(const TRect& r, const TSwayOutput& output) {
  // Edges are scaled rather than sizes, so two windows that touch in the layout still touch
  // afterwards. With the corner at 1920 and scale 1.5, an edge at 2021 is 101 away: 151.5 rounds
  // to 152, giving 2072 for both neighbours.
  const auto edge = [&](int at, int corner) {
    return corner + int(std::lround((at - corner) * output.Scale));
  };
  const int left = output.Layout.Left, top = output.Layout.Top;
  return {edge(r.Left, left), edge(r.Top, top), edge(r.Right, left), edge(r.Bottom, top)};
}

}  // namespace platform::sway
