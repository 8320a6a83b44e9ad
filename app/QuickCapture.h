#pragma once
// The command line's quick way for the captures a shortcut key runs most:
// an immediate capture written to a JPEG file. It runs in the small
// executable with nothing but Qt Core, Xlib and libjpeg loaded; everything
// else goes to the rest of the program (app/FullProgram.h).
#include <optional>

#include "app/CommandLine.h"

// Runs r when it is a quick capture and returns its exit status (errors
// reported on standard error); std::nullopt when the rest of the program
// has to run it.
std::optional<int> RunQuickCapture(const TCliRequest& r);
