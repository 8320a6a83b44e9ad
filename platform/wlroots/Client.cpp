// The Wayland side of the wlroots screen copies: a connection of our own
// (Qt's carries our windows, and its events are Qt's to read), the outputs
// with their names, and one frame per output copied into shared memory.
// Every wait is bounded: a compositor that stops answering costs a clear
// message, never a hung program.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/Backend.h"
#include "platform/Error.h"
#include "platform/Jpeg.h"
#include "platform/wlroots/ScreenCopy.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace platform::wlroots {
namespace {

// Version 3 tells when every buffer kind is offered (buffer_done); older
// ones offer one shared-memory buffer and then wait for the copy.
constexpr uint32_t kManagerVersion = 3;
// Version 4 names the outputs, as Qt's screens are named.
constexpr uint32_t kOutputVersion = 4;
constexpr int kProbeTimeoutMs = 2000;
constexpr int kBytesPerPixel = 4;

QString Text(const char* source) { return QCoreApplication::translate("Wlroots", source); }

QString LostText(wl_display* display) {
  const int code = wl_display_get_error(display);
  return Text("A ligação ao compositor Wayland caiu durante a cópia do ecrã (%1).")
      .arg(QString::fromLocal8Bit(std::strerror(code ? code : EPIPE)));
}

// Reads and dispatches the connection's events until done() holds, for at
// most what is left of timeoutMs since the clock started.
template <typename F>
bool DispatchUntil(wl_display* display, const QElapsedTimer& clock, int timeoutMs, F done, QString* error) {
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) return Fail(error, LostText(display));
    if (done()) return true;
    if (wl_display_prepare_read(display) != 0) continue;
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return Fail(error, LostText(display));
    }
    const qint64 left = timeoutMs - clock.elapsed();
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    const int polled = left > 0 ? poll(&fd, 1, int(left)) : 0;
    if (polled <= 0) {
      wl_display_cancel_read(display);
      if (polled < 0 && errno == EINTR) continue;
      if (polled < 0) return Fail(error, LostText(display));
      return Fail(error, Text("O compositor Wayland não entregou a cópia do ecrã em %1 ms.").arg(timeoutMs));
    }
    if (wl_display_read_events(display) < 0) return Fail(error, LostText(display));
  }
}

struct TOutput {
  wl_output* Output = nullptr;
  QString Name;
  QSize Mode;  // the current mode, as the hardware scans it out
  int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
};

void OutputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t transform) {
  static_cast<TOutput*>(data)->Transform = transform;
}
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<TOutput*>(data)->Mode = QSize(width, height);
}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, int32_t) {}
void OutputName(void* data, wl_output*, const char* name) {
  static_cast<TOutput*>(data)->Name = QString::fromUtf8(name);
}
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                            OutputScale,    OutputName, OutputDescription};

// One output's frame: the buffer the compositor offers, ours in shared
// memory, and how the copy ended.
struct TFrame {
  zwlr_screencopy_frame_v1* Frame = nullptr;
  wl_shm* Shm = nullptr;
  QString OutputName;
  bool Offered = false;
  uint32_t Format = 0, Width = 0, Height = 0, Stride = 0;
  std::vector<uint32_t> Unreadable;  // formats offered that we cannot read
  bool YInvert = false;
  bool Ready = false;
  bool Failed = false;
  QString Error;
  int Fd = -1;
  void* Data = MAP_FAILED;
  size_t Size = 0;
  wl_buffer* Buffer = nullptr;

  TFrame() = default;
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;
  ~TFrame() {
    if (Frame) zwlr_screencopy_frame_v1_destroy(Frame);
    if (Buffer) wl_buffer_destroy(Buffer);
    if (Data != MAP_FAILED) munmap(Data, Size);
    if (Fd >= 0) close(Fd);
  }

  bool Done() const { return Ready || Failed; }

  void fail(const QString& text) {
    Failed = true;
    Error = text;
  }

  // Answers the offer: a buffer of ours for the copy, or the reason there is none.
  void startCopy() {
    if (Buffer || Failed) return;
    if (!Offered) {
      QStringList names;
      for (uint32_t f : Unreadable) names << FormatName(f);
      return fail(
          Text("O compositor só copia a saída %1 em formatos de imagem que este programa não lê (%2).")
              .arg(OutputName, names.isEmpty() ? Text("nenhum em memória partilhada") : names.join(", ")));
    }
    const uint64_t size = uint64_t(Stride) * Height;
    if (Width == 0 || Height == 0 || Stride < uint64_t(Width) * kBytesPerPixel ||
        uint64_t(Width) * Height > uint64_t(kMaxPicturePixels))
      return fail(
          Text("O compositor oferece para a saída %1 uma imagem de %2 × %3 píxeis que não se pode ler.")
              .arg(OutputName)
              .arg(Width)
              .arg(Height));
    Size = size_t(size);
    Fd = memfd_create("lumeda-screen-copy", MFD_CLOEXEC);
    if (Fd < 0 || ftruncate(Fd, off_t(Size)) != 0 ||
        (Data = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0)) == MAP_FAILED)
      return fail(NoMemoryText(int(Width), int(Height)));
    wl_shm_pool* pool = wl_shm_create_pool(Shm, Fd, int32_t(Size));
    Buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(Width), int32_t(Height), int32_t(Stride), Format);
    wl_shm_pool_destroy(pool);
    zwlr_screencopy_frame_v1_copy(Frame, Buffer);
  }
};

void FrameBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                 uint32_t height, uint32_t stride) {
  auto* f = static_cast<TFrame*>(data);
  if (!f->Offered && FormatSupported(format)) {
    f->Offered = true;
    f->Format = format;
    f->Width = width;
    f->Height = height;
    f->Stride = stride;
  } else if (!FormatSupported(format)) {
    f->Unreadable.push_back(format);
  }
  // Before version 3 this one offer is all there is.
  if (zwlr_screencopy_frame_v1_get_version(frame) < 3) f->startCopy();
}
void FrameFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<TFrame*>(data)->YInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}
void FrameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<TFrame*>(data)->Ready = true;
}
void FrameFailed(void* data, zwlr_screencopy_frame_v1*) {
  auto* f = static_cast<TFrame*>(data);
  f->fail(Text("O compositor não conseguiu copiar a saída %1.").arg(f->OutputName));
}
void FrameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
// GPU buffers are not for us: shared memory is read directly.
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void FrameBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<TFrame*>(data)->startCopy(); }
const zwlr_screencopy_frame_v1_listener kFrameListener = {
    FrameBuffer, FrameFlags, FrameReady, FrameFailed, FrameDamage, FrameDmabuf, FrameBufferDone};

// One connection to the compositor with the globals we use. Members go in
// reverse order of their making: the frames, the globals, the connection.
class TSession {
 public:
  TSession() : display_(wl_display_connect(nullptr)) { clock_.start(); }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;
  ~TSession() {
    frames_.clear();
    for (const auto& o : outputs_)
      if (wl_output_get_version(o->Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(o->Output);
      else
        wl_output_destroy(o->Output);
    if (manager_) zwlr_screencopy_manager_v1_destroy(manager_);
    if (shm_) wl_shm_destroy(shm_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }

  // Connects and learns the globals and the outputs' names.
  bool start(int timeoutMs, QString* error) {
    timeoutMs_ = timeoutMs;
    if (!display_)
      return Fail(error, Text("Não foi possível ligar ao compositor Wayland para copiar o ecrã."));
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    return roundtrip(error) && roundtrip(error);  // the globals, then what the outputs tell
  }

  bool offered() const { return manager_ && shm_; }

  // The outputs' sizes in pixels as they are shown: turned a quarter, the mode's sides swap.
  std::vector<TOutputPixels> pixels() const {
    std::vector<TOutputPixels> out;
    for (const auto& o : outputs_)
      if (!o->Mode.isEmpty()) out.push_back({o->Name, o->Transform % 2 ? o->Mode.transposed() : o->Mode});
    return out;
  }

  // Copies the outputs named, in that order.
  bool copy(const QStringList& names, std::vector<TOutputCopy>* out, QString* error) {
    if (!offered())
      return Fail(error,
                  Text("O compositor Wayland não oferece cópias do ecrã (zwlr_screencopy_manager_v1)."));
    for (const QString& name : names) {
      wl_output* output = find(name);
      if (!output) return Fail(error, Text("O compositor Wayland não tem a saída %1.").arg(name));
      auto frame = std::make_unique<TFrame>();
      frame->Shm = shm_;
      frame->OutputName = name;
      frame->Frame = zwlr_screencopy_manager_v1_capture_output(manager_, 0, output);
      zwlr_screencopy_frame_v1_add_listener(frame->Frame, &kFrameListener, frame.get());
      frames_.push_back(std::move(frame));
    }
    const auto allDone = [this] {
      for (const auto& f : frames_)
        if (!f->Done()) return false;
      return true;
    };
    if (!DispatchUntil(display_, clock_, timeoutMs_, allDone, error)) return false;
    std::vector<TOutputCopy> copies;
    for (const auto& f : frames_) {
      if (f->Failed) return Fail(error, f->Error);
      TOutputCopy c{f->OutputName, {}};
      if (!FrameToImage(f->Format, int(f->Width), int(f->Height), int(f->Stride), f->YInvert,
                        static_cast<const uchar*>(f->Data), &c.Picture, error))
        return false;
      copies.push_back(std::move(c));
    }
    *out = std::move(copies);
    return true;
  }

 private:
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto* s = static_cast<TSession*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !s->shm_) {
      s->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !s->manager_) {
      s->manager_ = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
          registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, kManagerVersion)));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
      auto o = std::make_unique<TOutput>();
      o->Output = static_cast<wl_output*>(
          wl_registry_bind(registry, name, &wl_output_interface, std::min(version, kOutputVersion)));
      wl_output_add_listener(o->Output, &kOutputListener, o.get());
      s->outputs_.push_back(std::move(o));
    }
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
  static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

  static void SyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
  static constexpr wl_callback_listener kSyncListener = {SyncDone};

  bool roundtrip(QString* error) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    wl_callback_add_listener(callback, &kSyncListener, &done);
    const bool ok = DispatchUntil(
        display_, clock_, timeoutMs_, [&done] { return done; }, error);
    wl_callback_destroy(callback);
    return ok;
  }

  wl_output* find(const QString& name) const {
    for (const auto& o : outputs_)
      if (o->Name == name) return o->Output;
    // Outputs without names: the only one answers to any.
    if (outputs_.size() == 1 && outputs_.front()->Name.isEmpty()) return outputs_.front()->Output;
    return nullptr;
  }

  wl_display* display_;
  QElapsedTimer clock_;
  int timeoutMs_ = 0;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_screencopy_manager_v1* manager_ = nullptr;
  std::vector<std::unique_ptr<TOutput>> outputs_;
  std::vector<std::unique_ptr<TFrame>> frames_;
};

}  // namespace

bool Offered() {
  static const bool kOffered = [] {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return false;
    TSession session;
    return session.start(kProbeTimeoutMs, nullptr) && session.offered();
  }();
  return kOffered;
}

bool OutputPixels(int timeoutMs, std::vector<TOutputPixels>* out, QString* error) {
  TSession session;
  if (!session.start(timeoutMs, error)) return false;
  *out = session.pixels();
  return true;
}

bool CopyOutputs(const QStringList& names, int timeoutMs, std::vector<TOutputCopy>* out, QString* error) {
  TSession session;
  return session.start(timeoutMs, error) && session.copy(names, out, error);
}

}  // namespace platform::wlroots
