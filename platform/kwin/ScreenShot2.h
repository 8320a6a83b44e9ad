#pragma once
// Internal to the KWin backend: KWin's screenshot interface on the session
// bus (org.kde.KWin.ScreenShot2), and its window picker. KWin writes the pixels into a pipe we hand
// it and answers with their size and QImage format.
#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace platform::kwin {

// How long KWin may take to answer and to deliver a capture.
constexpr int kCallTimeoutMs = 5000;
// How long KWin's picker may wait for the user's click.
constexpr int kPickTimeoutMs = 10 * 60 * 1000;

// Whether KWin offers the interface on the session bus.
bool Answers();

enum class TShotResult { Captured, Cancelled, Refused, Failed };

// Calls method with args, then the options and the pipe. Captured fills *out;
// otherwise *error holds a sentence for the user (empty when cancelled).
TShotResult Capture(const QString& method, QVariantList args, const QVariantMap& options, int timeoutMs,
                    QImage* out, QString* error);

// KWin's window id (its uuid, "{…}") of the window the user clicks in its
// picker (org.kde.KWin's queryWindowInfo, open to every program). Captured
// fills *id; otherwise as Capture.
TShotResult PickWindow(QString* id, QString* error);

}  // namespace platform::kwin
