#pragma once

#include <X11/Xlib.h>

namespace bare
{
// Whether a window's pixels, as the X server has them, show the plug-in's page: many colours, and
// its parchment over a quarter of the window (the scenarios' own test, bare_host_test.py). False
// while the window is not viewable, which the server would answer with an error.
bool showsPage (Display* display, Window window);
} // namespace bare
