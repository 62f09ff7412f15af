#pragma once

#include "WebBrowserComponent.h"

#include <functional>
#include <vector>

// What the browser benches share: the message loop run by hand, scripts evaluated in the page, the
// wall clock, and the CPU time of the browser's processes read from /proc.
namespace kestrune::bench
{
// Runs the message loop for this long.
void pumpFor (double seconds);

// Runs the message loop until `done` says so or the wall clock passes `deadline` (milliseconds since
// the epoch); true when done. Between messages it waits in the event loop's poll, as a host's run loop
// does, so a descriptor that becomes readable is served at once (pumpFor naps up to 1 ms instead). The
// deadline is seen only when something wakes the loop (the editor's display timer does, every 33 ms).
bool dispatchUntil (const std::function<bool()>& done, double deadline);

// CLOCK_REALTIME in milliseconds since the epoch, with fractions: the clock a page's
// performance.timeOrigin + performance.now() follows.
double wallClockMilliseconds();

// The browser among the component's direct children (the plug-in editor's page), or nullptr.
kestrune::web::WebBrowserComponent* findBrowserIn (juce::Component& parent);

// The page's answer to a script (or the error), waiting up to 5 s for it.
juce::String evaluate (kestrune::web::WebBrowserComponent& browser, const juce::String& script);

// Waits up to 30 s until the plug-in's page (not the blank document the view starts with) has
// loaded with its bridge; false if it never did.
bool waitForPage (kestrune::web::WebBrowserComponent& browser);

// Puts a plug-in editor on the desktop and waits for its page: the page's browser, or nullptr after
// saying why on standard error.
kestrune::web::WebBrowserComponent* showEditorAndWaitForPage (juce::Component& editor);

// Children of a process, their children, and so on (the process itself first).
std::vector<int> descendants (int root);

// User and system CPU time, in clock ticks, of the processes, or of the threads of this process
// when `threads` is set.
long long cpuTicks (const std::vector<int>& ids, bool threads = false);

// Ticks as a share of one core over a stretch of wall-clock seconds, in per cent.
double shareOfOneCore (long long ticks, double seconds);
} // namespace kestrune::bench
