#pragma once
// Watching a screen rectangle for painting, so that another program's window
// is read only once it has stopped painting.
#include <memory>

#include "platform/Geometry.h"

namespace platform {

// Notes painting inside a screen rectangle from the moment it is made (the
// X Damage extension on the root window, over a connection of its own).
class ScreenDamage {
 public:
  explicit ScreenDamage(const TRect& watched);
  ~ScreenDamage();
  ScreenDamage(const ScreenDamage&) = delete;
  ScreenDamage& operator=(const ScreenDamage&) = delete;
  // False when the window system cannot report painting.
  bool Available() const;
  // True when something was painted inside the rectangle since the last call.
  bool Painted();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform
