#pragma once
// Internal to the sway backend: sway's IPC (the i3 protocol over the socket
// named by SWAYSOCK) and the windows its tree shows.
#include <QByteArray>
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

}  // namespace platform::sway
