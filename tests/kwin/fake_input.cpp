// The KWin bed's input (scripts/kwin-bed): the headless KWin has no input
// devices, so its window picker would wait for ever. KWin's fake-input
// protocol (org_kde_kwin_fake_input) sends it a click or a key; KWin offers
// it only to a program whose desktop entry lists it in X-KDE-Wayland-Interfaces.
//   kwin_fake_input click X Y [right]   the pointer to (X, Y), then a click
//   kwin_fake_input drag X1 Y1 X2 Y2    the left button pressed at (X1, Y1),
//                                       moved to (X2, Y2) and released there
//   kwin_fake_input key escape          Escape pressed and released
//   kwin_fake_input hold                says "ready", then keeps its device
//                                       until it is killed
// Returns once KWin has handled the events. KWin's seat has a pointer only
// while some input device is there: a program started without one gets no
// pointer events from a tool that comes and goes (its pointer comes too late
// for the first ones). Holding a device first gives every program a pointer.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// org_kde_kwin_fake_input version 4, as far as we use it.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr};
const wl_message kFakeInputRequests[] = {
    {"authenticate", "ss", kNoTypes},  {"pointer_motion", "ff", kNoTypes},
    {"button", "uu", kNoTypes},        {"axis", "uf", kNoTypes},
    {"touch_down", "2uff", kNoTypes},  {"touch_motion", "2uff", kNoTypes},
    {"touch_up", "2u", kNoTypes},      {"touch_cancel", "2", kNoTypes},
    {"touch_frame", "2", kNoTypes},    {"pointer_motion_absolute", "3ff", kNoTypes},
    {"keyboard_key", "4uu", kNoTypes},
};
const wl_interface kFakeInput = {"org_kde_kwin_fake_input", 4, 11, kFakeInputRequests, 0, nullptr};
enum Request { kAuthenticate = 0, kButton = 2, kPointerMotionAbsolute = 9, kKeyboardKey = 10 };
constexpr uint32_t kPressed = 1, kReleased = 0;

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, kFakeInput.name) == 0 && version >= 4)
    *static_cast<wl_proxy**>(data) = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kFakeInput, 4));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

int Usage(const char* self) {
  std::fprintf(stderr, "usage: %s click X Y [right] | drag X1 Y1 X2 Y2 | key escape | hold\n", self);
  return 2;
}

void MoveTo(wl_proxy* input, const char* x, const char* y) {
  wl_proxy_marshal_flags(input, kPointerMotionAbsolute, nullptr, 4, 0, wl_fixed_from_int(std::atoi(x)),
                         wl_fixed_from_int(std::atoi(y)));
}

}  // namespace

int main(int argc, char** argv) {
  const bool click = argc >= 4 && argc <= 5 && std::strcmp(argv[1], "click") == 0 &&
                     (argc == 4 || std::strcmp(argv[4], "right") == 0);
  const bool drag = argc == 6 && std::strcmp(argv[1], "drag") == 0;
  const bool key = argc == 3 && std::strcmp(argv[1], "key") == 0 && std::strcmp(argv[2], "escape") == 0;
  const bool hold = argc == 2 && std::strcmp(argv[1], "hold") == 0;
  if (!click && !drag && !key && !hold) return Usage(argv[0]);
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_fake_input: no Wayland display\n");
    return 1;
  }
  wl_proxy* input = nullptr;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &input);
  wl_display_roundtrip(display);
  if (!input) {
    std::fprintf(stderr,
                 "kwin_fake_input: KWin offers no fake input to this program (its desktop entry needs "
                 "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input)\n");
    return 1;
  }
  wl_proxy_marshal_flags(input, kAuthenticate, nullptr, 4, 0, "Lumeda Captura tests", "drives KWin's picker");
  if (hold) {
    if (wl_display_roundtrip(display) == -1) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    while (wl_display_dispatch(display) != -1) {
    }
    return 1;
  }
  if (click) {
    const uint32_t button = argc == 5 ? BTN_RIGHT : BTN_LEFT;
    MoveTo(input, argv[2], argv[3]);
    wl_proxy_marshal_flags(input, kButton, nullptr, 4, 0, button, kPressed);
    wl_proxy_marshal_flags(input, kButton, nullptr, 4, 0, button, kReleased);
  } else if (drag) {
    MoveTo(input, argv[2], argv[3]);
    if (wl_display_roundtrip(display) == -1) return 1;
    wl_proxy_marshal_flags(input, kButton, nullptr, 4, 0, uint32_t(BTN_LEFT), kPressed);
    // The press is handled before the pointer moves on.
    if (wl_display_roundtrip(display) == -1) return 1;
    MoveTo(input, argv[4], argv[5]);
    if (wl_display_roundtrip(display) == -1) return 1;
    wl_proxy_marshal_flags(input, kButton, nullptr, 4, 0, uint32_t(BTN_LEFT), kReleased);
  } else {
    wl_proxy_marshal_flags(input, kKeyboardKey, nullptr, 4, 0, uint32_t(KEY_ESC), kPressed);
    wl_proxy_marshal_flags(input, kKeyboardKey, nullptr, 4, 0, uint32_t(KEY_ESC), kReleased);
  }
  // The requests are handled in order: once this answers, so have they.
  const bool done = wl_display_roundtrip(display) != -1;
  wl_display_disconnect(display);
  return done ? 0 : 1;
}
