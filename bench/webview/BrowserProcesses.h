#pragma once

#include "WebBrowserComponent.h"

#include <vector>

// What the browser benches share: the message loop run by hand, scripts evaluated in the page, and
// the CPU time of the browser's processes read from /proc.
namespace kestrune::bench
{
// Runs the message loop for this long.
void pumpFor (double seconds);

// The page's answer to a script (or the error), waiting up to 5 s for it.
juce::String evaluate (kestrune::web::WebBrowserComponent& browser, const juce::String& script);

// Waits up to 30 s until the plug-in's page (not the blank document the view starts with) has
// loaded with its bridge; false if it never did.
bool waitForPage (kestrune::web::WebBrowserComponent& browser);

// Children of a process, their children, and so on (the process itself first).
std::vector<int> descendants (int root);

// User and system CPU time, in clock ticks, of the processes, or of the threads of this process
// when `threads` is set.
long long cpuTicks (const std::vector<int>& ids, bool threads = false);

// Ticks as a share of one core over a stretch of wall-clock seconds, in per cent.
double shareOfOneCore (long long ticks, double seconds);
} // namespace kestrune::bench
