// The Wayland bed's pointer (scripts/wayland-bed). The headless compositor
// has no input devices, so without a virtual one no program gets pointer
// events. Reads commands, one a line, from the file given (a FIFO) and keeps
// the pointer until killed (sway 1.7 falls over when a virtual pointer goes
// away while it runs):
//   move X Y     the pointer to (X, Y) of the layout, whose size is W × H
//   press        the left button down
//   release      the left button up
#include <fcntl.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

namespace {

// zwlr_virtual_pointer_manager_v1 and zwlr_virtual_pointer_v1, as far as we use them.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes}, {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes}, {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 5, kPointerRequests, 0, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes}};
const wl_interface kVirtualPointerManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, kManagerRequests, 0, nullptr};
enum Request { kMotionAbsolute = 1, kButton = 2, kFrame = 4 };
constexpr uint32_t kLeftButton = 0x110;  // BTN_LEFT

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, kVirtualPointerManager.name) == 0)
    g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kVirtualPointerManager, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 0, height = 0;
  if (argc != 3 || std::sscanf(argv[2], "%ux%u", &width, &height) != 2) {
    std::fprintf(stderr, "usage: %s FIFO WIDTHxHEIGHT\n", argv[0]);
    return 2;
  }
  // Open for writing too, so the FIFO never reads as ended between writers.
  FILE* commands = std::fopen(argv[1], "r+");
  wl_display* display = wl_display_connect(nullptr);
  if (!commands || !display) {
    std::fprintf(stderr, "virtual_pointer: no command FIFO or no Wayland display\n");
    return 1;
  }
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  wl_display_roundtrip(display);
  if (!g.seat || !g.manager) {
    std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointers\n");
    return 1;
  }
  auto* pointer = wl_proxy_marshal_flags(g.manager, 0, &kVirtualPointer, 1, 0, g.seat, nullptr);
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);

  uint32_t time = 0;
  char line[128];
  while (std::fgets(line, sizeof line, commands)) {
    unsigned x = 0, y = 0;
    time += 10;
    if (std::sscanf(line, "move %u %u", &x, &y) == 2)
      wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, 1, 0, time, x, y, width, height);
    else if (std::strncmp(line, "press", 5) == 0 || std::strncmp(line, "release", 7) == 0)
      wl_proxy_marshal_flags(pointer, kButton, nullptr, 1, 0, time, kLeftButton, line[0] == 'p' ? 1u : 0u);
    else
      continue;
    wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
    if (wl_display_roundtrip(display) == -1) return 1;
  }
  return 0;
}
