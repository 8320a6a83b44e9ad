#pragma once
// A window in the bed's sway tree, found by its title, as the tests see it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <optional>

#include "SwayMsg.h"

namespace bed {

inline QRect RectOf(const QJsonValue& v) {
  const QJsonObject r = v.toObject();
  return {r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(), r.value("height").toInt()};
}

// A window as sway's tree has it, in layout coordinates.
struct TNode {
  qint64 Id = 0;
  QRect Frame;    // sway's title bar, borders and the surface
  QRect Surface;  // the program's own
  QSize Drawn;    // the size the program drew at
  bool Focused = false;
};

inline std::optional<TNode> FindNode(const QJsonObject& node, const QString& title) {
  if (node.value("name").toString() == title && node.contains("shell")) {
    // rect leaves out the title bar (deco_rect, right above it); window_rect is relative to rect.
    const QRect rect = RectOf(node.value("rect")), deco = RectOf(node.value("deco_rect"));
    return TNode{node.value("id").toVariant().toLongLong(), rect.adjusted(0, -deco.height(), 0, 0),
                 RectOf(node.value("window_rect")).translated(rect.topLeft()),
                 RectOf(node.value("geometry")).size(), node.value("focused").toBool()};
  }
  for (const char* children : {"nodes", "floating_nodes"})
    for (const QJsonValue& child : node.value(children).toArray())
      if (auto found = FindNode(child.toObject(), title)) return found;
  return std::nullopt;
}

// The window of that title in sway's tree now; nullopt when there is none.
inline std::optional<TNode> Node(const QString& title) {
  QByteArray tree;
  if (!Sway({"-t", "get_tree"}, &tree)) return std::nullopt;
  return FindNode(QJsonDocument::fromJson(tree).object(), title);
}

}  // namespace bed
