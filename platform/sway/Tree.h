#pragma once
// Internal to the sway backend: sway's IPC (the i3 protocol over the socket
// named by SWAYSOCK) and the windows its tree shows.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

#include "platform/CompositorWindows.h"

namespace platform::sway {

// Whether SWAYSOCK names a socket that answers.
bool Answers();

// The reply to one message of the given type (4: get_tree) with an empty payload.
[[nodiscard]] bool Ask(uint32_t type, QByteArray* reply, QString* error);

// The visible windows of a tree, frontmost first, in layout coordinates:
// full-screen ones, then the floating ones (the last drawn first), then the tiled ones.
std::vector<TCompositorWindow> TreeWindows(const QJsonObject& tree);

// An output of sway's layout (get_outputs) and its scale.
struct TSwayOutput {
  TRect Layout;
  double Scale = 1;
};
std::vector<TSwayOutput> LayoutOutputs(const QJsonArray& outputs);

// The output that holds most of a layout rectangle; nullptr when none does.
const TSwayOutput* OutputOf(const TRect& r, const std::vector<TSwayOutput>& outputs);

// A layout rectangle on an output in physical pixels, with the output's
// top-left corner kept where the layout has it (as the monitors are placed):
// each edge's distance from that corner times the scale, rounded, the way
// sway draws its windows. Exact at whole scales.
TRect ToPhysical(const TRect& r, const TSwayOutput& output);

}  // namespace platform::sway
