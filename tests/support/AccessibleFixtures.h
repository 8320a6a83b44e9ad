#pragma once
// The Qt accessibility fixture's controls, in its client coordinates.
#include <QRect>
#include <QSize>

namespace fixtures {
inline constexpr QSize kQtClientSize{300, 250};
inline constexpr QRect kQtSaveButton{20, 20, 120, 32};
inline constexpr QRect kQtCancelButton{160, 20, 120, 32};
inline constexpr QRect kQtLineEdit{20, 70, 260, 28};
inline constexpr QRect kQtList{20, 110, 260, 120};
}  // namespace fixtures
