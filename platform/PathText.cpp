/*
 * Shortens paths for display and tests, by an encode and decode round trip, whether a name
 * survives the file-name encoding.
 */
#include "platform/PathText.h"

#include <QFile>

QString ElidedPath(const QString& path, int maxChars) {
  if (path.size() <= maxChars) return path;
  // For 120 this keeps 59 at each end, 119 with the ellipsis.
  const int keep = (maxChars - 1) / 2;
  return path.left(keep) + QChar(0x2026) + path.right(keep);
}

bool IsFaithfulPath(const QString& path) {
  if (path.contains(QChar(0)) || path.contains(QChar(QChar::ReplacementCharacter))) return false;
  return QFile::decodeName(QFile::encodeName(path)) == path;
}
