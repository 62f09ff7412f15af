#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kestrune::host
{
// A console program that opens windows on a bare X server (no window manager) must call this
// before the framework opens its display...
void prepareXlibForThreads();

// ...and this once its windows exist (the framework, or a plug-in's copy of it, may have put its
// own handler in place by then): harmless X errors, such as a focus change on a window that is
// not mapped yet, then no longer end the program.
void ignoreHarmlessXErrors();

// Whether the X display named by DISPLAY can be opened.
bool canOpenDisplay();

// What the X server shows of a window and everything inside it (embedded windows included), or an
// invalid image when the window cannot be read (not mapped, gone, no display).
juce::Image captureWindow (unsigned long windowId);
} // namespace kestrune::host
