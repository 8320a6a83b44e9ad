#pragma once
// Internal to the X11 backend: whether our X server shows real pixels.
#include <QString>

namespace platform::x11 {

// Asked once per connection (the answer does not change while it lasts).
// False with *error set when a screen copy would come out black: XWayland in
// a Wayland session, or a server that refuses to read the root window.
[[nodiscard]] bool ScreenShowsPixels(QString* error);

}  // namespace platform::x11
