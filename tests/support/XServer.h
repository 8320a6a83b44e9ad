#pragma once
// Helpers for tests that talk to the test X server directly: an independent
// reference grab of the screen, RandR monitor layouts, and event pumping.
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

namespace testx {

// The root window's pixels in X root coordinates, read with plain XGetImage
// (not the product's capture path), as QImage::Format_RGB32.
QImage GrabRoot(const QRect& rootArea);

struct Monitor {
  QString name;    // prefix with '*' to make it the primary
  QRect geometry;  // X root coordinates
};
// Replaces the RandR monitors with the given ones (the first sits on the real
// output) and waits until Qt has seen the change.
void SetMonitors(const std::vector<Monitor>& monitors);
// Back to the single monitor covering the whole screen.
void ResetMonitors();

// Sends window w a client message that means nothing: its program takes it
// after every event the X server delivered to it before.
void SendMark(unsigned long w);

// Runs the event loop for about ms milliseconds.
void Pump(int ms);
// Runs a shell command, returns its exit status.
int Shell(const QString& command);
// Runs a shell command and returns its standard output.
QString ShellOutput(const QString& command);

}  // namespace testx
