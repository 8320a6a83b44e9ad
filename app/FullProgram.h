#pragma once
// The rest of the program: the main window, the overlays, the clipboard
// keeper and every capture that is not quick. A library of its own that the
// executable loads only when it has to, so that the quick captures do not
// pay for Qt Widgets, Gui, Network and Svg.

struct TServedCapture;

// The library's one entry point: the program as a whole, from the start.
// served: what a resident instance made of the command line's capture
// (app/ResidentClient.h), or nullptr when none was asked.
extern "C" int LumedaCapturaRun(int argc, char** argv, const TServedCapture* served);
inline constexpr char kFullProgramEntry[] = "LumedaCapturaRun";
