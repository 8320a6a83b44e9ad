#pragma once
// The one way tests wait: for a named condition, running the event loop
// meanwhile, never for a fixed time.
#include <QElapsedTimer>

#include "support/XServer.h"

namespace fixtures {

// Runs events until pred() holds or timeoutMs passes.
template <class Pred>
bool WaitFor(Pred pred, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    testx::Pump(10);
  }
  return true;
}

}  // namespace fixtures
