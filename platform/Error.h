#pragma once
// The platform layer's one way to fail: say why in *error (when the caller
// asks) and return false.
#include <QString>

inline bool Fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}
