#pragma once
// The command line's quick way for the captures a shortcut key runs most:
// an immediate capture written to a JPEG or PNG file, standard output or the
// image folder. It runs in the small executable with nothing but Qt Core,
// Xlib, libjpeg, zlib and SQLite loaded; everything else goes to the rest of
// the program (app/FullProgram.h).
#include <optional>

#include "app/CommandLine.h"
#include "capture/CaptureGeometry.h"
#include "platform/Geometry.h"
#include "platform/JpegCompress.h"

// Runs r when it is a quick capture and returns its exit status (errors
// reported on standard error); std::nullopt when the rest of the program
// has to run it. mainWindowAnswers: whether a main window of ours may be
// there to hide first (none when its channel did not answer).
std::optional<int> RunQuickCapture(const TCliRequest& r, bool mainWindowAnswers = true);

// Whether the rest of the program is needed to write r's picture (the
// clipboard, a main window).
bool QuickOutputs(const TCliRequest& r);
// Writes rows to r's files and standard output. Throws TCliError.
void DeliverQuick(const TCliRequest& r, const TPixelRows& rows);

// Throws TCliError (or ECaptureError) when r asks for what no screen has: a
// monitor number that does not exist, a region on no monitor or too large.
// Needs the display connected.
void CheckRequestOnScreen(const TCliRequest& r);

// The line that tells what a window capture left out: the part of the
// window past the screen, which has no pixels to copy.
QString WindowCutText(const TWindowPart& part);

// The screen rectangle of a region or monitor-region request; throws
// ECaptureError when its numbers lie beyond any screen.
TRect RequestedRegion(const TCliRequest& r);

// Saves jpeg as the next free IMG_<n>.jpg in the image folder the main
// window stored and returns its path. Throws TCliError.
QString SaveIntoImageFolder(const QByteArray& jpeg);
