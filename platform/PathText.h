#pragma once
#include <QString>

// A path as messages show it: at most about maxChars characters, the middle
// replaced by "…" when longer, so that a message box never outgrows the screen.
QString ElidedPath(const QString& path, int maxChars = 120);

// Whether path can be handed to the file system exactly as written: no NUL
// character (which would cut it short) and nothing that the file-name encoding
// cannot represent (a name read from a non-UTF-8 folder comes back with
// replacement characters and names another, look-alike path).
bool IsFaithfulPath(const QString& path);
