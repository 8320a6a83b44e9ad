// A window of known pixels (fixtures::KnownPixel) drawn at the output's own
// resolution, for the Wayland beds' tests at an output scale other than 1:
// a Qt 6.4 window cannot do that (no fractional scales; on sway it kept
// scale 1 after the output's scale changed). Plain libwayland-client and
// xdg-shell. Where the compositor offers fractional scales (KWin), the
// buffer is the logical size times the preferred scale, shown at the logical
// size through a viewport; elsewhere (sway 1.7) it is drawn at the whole
// scale of the output the window is on.
//   known_pixels_client TITLE [WIDTHxHEIGHT] [--blocks]
// Without a size: full screen. --blocks: solid blocks of colour
// (fixtures::KnownBlock) instead of the known pixels. The title is also the
// app_id. Prints "shown WIDTH HEIGHT" (the buffer's size in pixels) each time
// the compositor has shown a frame drawn at the scale it asks for, and
// "active 1" or "active 0" whenever the compositor activates or deactivates
// the window; runs until it is killed or the compositor goes.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fractional-scale-v1-client.h"
#include "support/KnownPixel.h"
#include "viewporter-client.h"
#include "xdg-shell-client.h"

namespace {

constexpr int kFractionDenominator = 120;  // wp_fractional_scale_v1's unit

struct TClient;

struct TOutput {
  TClient* Client = nullptr;
  wl_output* Output = nullptr;
  int Scale = 1;
};

struct TClient {
  wl_display* Display = nullptr;
  wl_compositor* Compositor = nullptr;
  wl_shm* Shm = nullptr;
  xdg_wm_base* WmBase = nullptr;
  wp_viewporter* Viewporter = nullptr;
  wp_fractional_scale_manager_v1* Fractions = nullptr;
  std::vector<std::unique_ptr<TOutput>> Outputs;

  wl_surface* Surface = nullptr;
  xdg_surface* XdgSurface = nullptr;
  xdg_toplevel* Toplevel = nullptr;
  wp_viewport* Viewport = nullptr;
  wp_fractional_scale_v1* Fraction = nullptr;

  int Width = 0, Height = 0;  // logical: asked for, or as the compositor configures it
  bool Configured = false;
  // The scale the compositor asks for, and whether it has told it yet.
  int Scale120 = kFractionDenominator;
  bool ScaleKnown = false;
  std::vector<TOutput*> On;  // the outputs the window is on (integer scales)
  // What was last drawn, and whether it still matches.
  int DrawnWidth = 0, DrawnHeight = 0;
  bool DrawnAtKnownScale = false;
  wl_buffer* Shown = nullptr;  // the last one attached
  bool Closed = false;
  bool Blocks = false;  // solid blocks instead of the known pixels
  int Active = -1;      // as last told: 1 activated, 0 not, -1 not yet
};

int WholeScale(const TClient& c) {
  int scale = 1;
  for (const TOutput* o : c.On) scale = std::max(scale, o->Scale);
  return scale;
}

// The buffer's size for a logical length: the fractional-scale protocol's rounding.
int Physical(const TClient& c, int logical) {
  if (c.Fraction) return int(std::lround(double(logical) * c.Scale120 / kFractionDenominator));
  return logical * WholeScale(c);
}

// A buffer pixel's colour: the known pixels, or the block of its logical place.
uint32_t PixelAt(const TClient& c, int x, int y) {
  if (!c.Blocks) return fixtures::KnownPixel(x, y);
  const auto block = [&](int at) {
    // The logical block whose physical span (rounded as the buffer is) holds at.
    int k = 0;
    while (Physical(c, (k + 1) * fixtures::kKnownBlock) <= at) ++k;
    return k;
  };
  return fixtures::KnownBlock(block(x), block(y));
}

// A buffer goes once the compositor is done with it, unless it is still the one shown.
void OnBufferRelease(void* data, wl_buffer* buffer) {
  if (static_cast<TClient*>(data)->Shown != buffer) wl_buffer_destroy(buffer);
}
const wl_buffer_listener kBufferListener = {OnBufferRelease};

// A buffer of known pixels in shared memory; nullptr when there is no memory for it.
wl_buffer* KnownBuffer(TClient& c, int width, int height) {
  const int stride = width * 4;
  const size_t size = size_t(stride) * size_t(height);
  const int fd = memfd_create("known-pixels", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto* pixels = static_cast<uint32_t*>(map);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = PixelAt(c, x, y);
  munmap(map, size);
  wl_shm_pool* pool = wl_shm_create_pool(c.Shm, fd, int32_t(size));
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(buffer, &kBufferListener, &c);
  return buffer;
}

void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* c = static_cast<TClient*>(data);
  wl_callback_destroy(callback);
  // Only a frame that is still what the window should show counts.
  if (c->DrawnAtKnownScale && c->DrawnWidth == Physical(*c, c->Width) &&
      c->DrawnHeight == Physical(*c, c->Height)) {
    std::printf("shown %d %d\n", c->DrawnWidth, c->DrawnHeight);
    std::fflush(stdout);
  }
}
const wl_callback_listener kFrameListener = {OnFrameDone};

void Draw(TClient& c) {
  if (!c.Configured || c.Width <= 0 || c.Height <= 0) return;
  const int width = Physical(c, c.Width), height = Physical(c, c.Height);
  if (width == c.DrawnWidth && height == c.DrawnHeight && c.DrawnAtKnownScale == c.ScaleKnown) return;
  wl_buffer* buffer = KnownBuffer(c, width, height);
  if (!buffer) {
    std::fprintf(stderr, "known_pixels_client: no memory for a %d x %d buffer\n", width, height);
    c.Closed = true;
    return;
  }
  wl_surface_attach(c.Surface, buffer, 0, 0);
  c.Shown = buffer;
  if (c.Viewport)
    wp_viewport_set_destination(c.Viewport, c.Width, c.Height);
  else
    wl_surface_set_buffer_scale(c.Surface, WholeScale(c));
  wl_surface_damage_buffer(c.Surface, 0, 0, width, height);
  wl_callback_add_listener(wl_surface_frame(c.Surface), &kFrameListener, &c);
  wl_surface_commit(c.Surface);
  c.DrawnWidth = width;
  c.DrawnHeight = height;
  c.DrawnAtKnownScale = c.ScaleKnown;
}

void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                      const char*, int32_t) {}
void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
// An output's scale may change while the window shows (sway's "output … scale"): it redraws.
void OnOutputDone(void* data, wl_output*) { Draw(*static_cast<TOutput*>(data)->Client); }
void OnOutputScale(void* data, wl_output*, int32_t scale) { static_cast<TOutput*>(data)->Scale = scale; }
const wl_output_listener kOutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale,
                                            nullptr,          nullptr};  // name, description: version 4

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* c = static_cast<TClient*>(data);
  const std::string is = interface;
  if (is == wl_compositor_interface.name && version >= 4)
    c->Compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (is == wl_shm_interface.name)
    c->Shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (is == xdg_wm_base_interface.name)
    c->WmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
  else if (is == wp_viewporter_interface.name)
    c->Viewporter =
        static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  else if (is == wp_fractional_scale_manager_v1_interface.name)
    c->Fractions = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
  else if (is == wl_output_interface.name && version >= 2) {
    auto output = std::make_unique<TOutput>();
    output->Client = c;
    output->Output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(output->Output, &kOutputListener, output.get());
    c->Outputs.push_back(std::move(output));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  auto* c = static_cast<TClient*>(data);
  xdg_surface_ack_configure(surface, serial);
  c->Configured = true;
  Draw(*c);
}
const xdg_surface_listener kXdgSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
  auto* c = static_cast<TClient*>(data);
  // Zero: ours to choose; we keep what we asked for.
  if (width > 0) c->Width = width;
  if (height > 0) c->Height = height;
  int active = 0;
  for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
    if (static_cast<const uint32_t*>(states->data)[i] == XDG_TOPLEVEL_STATE_ACTIVATED) active = 1;
  if (active != c->Active) {
    c->Active = active;
    std::printf("active %d\n", active);
    std::fflush(stdout);
  }
}
void OnToplevelClose(void* data, xdg_toplevel*) { static_cast<TClient*>(data)->Closed = true; }
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose, nullptr,
                                                 nullptr};  // bounds, capabilities: version 4

// Whole scales: the window's outputs tell it. Fractional ones come on their own.
void OnEnter(void* data, wl_surface*, wl_output* output) {
  auto* c = static_cast<TClient*>(data);
  for (const auto& o : c->Outputs)
    if (o->Output == output) c->On.push_back(o.get());
  if (!c->Fraction) c->ScaleKnown = true;
  Draw(*c);
}
void OnLeave(void* data, wl_surface*, wl_output* output) {
  auto* c = static_cast<TClient*>(data);
  std::erase_if(c->On, [&](const TOutput* o) { return o->Output == output; });
  Draw(*c);
}
const wl_surface_listener kSurfaceListener = {OnEnter, OnLeave};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
  auto* c = static_cast<TClient*>(data);
  c->Scale120 = int(scale);
  c->ScaleKnown = true;
  Draw(*c);
}
const wp_fractional_scale_v1_listener kFractionListener = {OnPreferredScale};

bool ParseSize(const char* text, int* width, int* height) {
  char x = 0;
  return std::sscanf(text, "%d%c%d", width, &x, height) == 3 && x == 'x' && *width > 0 && *height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  TClient c;
  bool usage = argc < 2;
  for (int i = 2; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--blocks") == 0)
      c.Blocks = true;
    else
      usage = c.Width > 0 || !ParseSize(argv[i], &c.Width, &c.Height);
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s TITLE [WIDTHxHEIGHT] [--blocks]\n", argv[0]);
    return 2;
  }
  const bool fullScreen = c.Width == 0;
  c.Display = wl_display_connect(nullptr);
  if (!c.Display) {
    std::fprintf(stderr, "known_pixels_client: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(c.Display);
  wl_registry_add_listener(registry, &kRegistryListener, &c);
  wl_display_roundtrip(c.Display);
  if (!c.Compositor || !c.Shm || !c.WmBase) {
    std::fprintf(stderr,
                 "known_pixels_client: the compositor offers no wl_compositor 4, wl_shm or xdg_wm_base\n");
    return 1;
  }
  xdg_wm_base_add_listener(c.WmBase, &kWmBaseListener, nullptr);

  c.Surface = wl_compositor_create_surface(c.Compositor);
  wl_surface_add_listener(c.Surface, &kSurfaceListener, &c);
  if (c.Fractions && c.Viewporter) {
    c.Viewport = wp_viewporter_get_viewport(c.Viewporter, c.Surface);
    c.Fraction = wp_fractional_scale_manager_v1_get_fractional_scale(c.Fractions, c.Surface);
    wp_fractional_scale_v1_add_listener(c.Fraction, &kFractionListener, &c);
  }
  c.XdgSurface = xdg_wm_base_get_xdg_surface(c.WmBase, c.Surface);
  xdg_surface_add_listener(c.XdgSurface, &kXdgSurfaceListener, &c);
  c.Toplevel = xdg_surface_get_toplevel(c.XdgSurface);
  xdg_toplevel_add_listener(c.Toplevel, &kToplevelListener, &c);
  xdg_toplevel_set_title(c.Toplevel, argv[1]);
  xdg_toplevel_set_app_id(c.Toplevel, argv[1]);
  if (fullScreen) xdg_toplevel_set_fullscreen(c.Toplevel, nullptr);
  wl_surface_commit(c.Surface);

  // KWin takes a window's picture when it next paints the window: a window
  // that never changes would keep it waiting, so one pixel is shown anew
  // every kRepaintMs.
  constexpr int kRepaintMs = 100;
  pollfd fd{wl_display_get_fd(c.Display), POLLIN, 0};
  while (!c.Closed) {
    while (wl_display_prepare_read(c.Display) != 0)
      if (wl_display_dispatch_pending(c.Display) < 0) return 1;
    if (wl_display_flush(c.Display) < 0 && errno != EAGAIN) break;
    const int polled = poll(&fd, 1, kRepaintMs);
    if (polled > 0) {
      if (wl_display_read_events(c.Display) < 0 || wl_display_dispatch_pending(c.Display) < 0) break;
    } else {
      wl_display_cancel_read(c.Display);
      if (polled < 0 && errno != EINTR) break;
      if (polled == 0 && c.Shown) {
        wl_surface_attach(c.Surface, c.Shown, 0, 0);
        wl_surface_damage_buffer(c.Surface, 0, 0, 1, 1);
        wl_surface_commit(c.Surface);
      }
    }
  }
  wl_display_disconnect(c.Display);
  return c.Closed ? 0 : 1;
}
