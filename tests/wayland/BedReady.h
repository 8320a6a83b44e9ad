#pragma once
// Waits until the Wayland bed shows its known pictures: swaybg draws them a
// while after the outputs appear, and every test compares against them.
#include <QGuiApplication>

#include "Backgrounds.h"
#include "platform/Screen.h"
#include "support/CaptureFixtures.h"

namespace bed {

inline bool WaitUntilReady() {
  return fixtures::WaitFor([] { return QGuiApplication::screens().size() == 2; }, 10000) &&
         fixtures::WaitFor(
             [] {
               TBitmap shot;
               return platform::CopyScreen(platform::VirtualScreen(), &shot) &&
                      DifferingPixels(shot.Image(), Layout()) == 0;
             },
             20000);
}

}  // namespace bed
