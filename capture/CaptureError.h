#pragma once
// How the capture component reports a failure: an exception carrying a
// sentence for the user (the caller shows it; the component shows nothing).
#include <QString>
#include <stdexcept>

class ECaptureError : public std::runtime_error {
 public:
  explicit ECaptureError(const QString& text) : std::runtime_error(text.toStdString()) {}
};
