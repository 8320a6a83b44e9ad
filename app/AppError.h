#pragma once
// How app/ reports a failure: one exception carrying the sentence for the
// user as it is (runGuarded shows it, the command line prints it).
#include <QString>
#include <stdexcept>

class EAppError : public std::runtime_error {
 public:
  explicit EAppError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
  const QString& Text() const { return text_; }

 private:
  QString text_;
};
