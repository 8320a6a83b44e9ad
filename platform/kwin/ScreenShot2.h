#pragma once
// Internal to the KWin backend: KWin's screenshot interface on the session
// bus (org.kde.KWin.ScreenShot2). KWin writes the pixels into a pipe we hand
// it and answers with their size and QImage format.
#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace platform::kwin {

// How long KWin may take to answer and to deliver a capture.
constexpr int kCallTimeoutMs = 5000;

// Whether KWin offers the interface on the session bus.
bool Answers();

enum class TShotResult { Captured, Cancelled, Refused, Failed };

// Calls method with args, then the options and the pipe. Captured fills *out;
// otherwise *error holds a sentence for the user (empty when cancelled).
TShotResult Capture(const QString& method, QVariantList args, const QVariantMap& options, int timeoutMs,
                    QImage* out, QString* error);

}  // namespace platform::kwin
