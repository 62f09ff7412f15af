#pragma once

namespace juce
{
class ComponentPeer;
}

namespace kestrune::web
{
// Whether the X server would show the peer's window: mapped, and every window above it mapped too.
// A host that hides its plug-in window unmaps a window of its own above ours, which the framework
// never hears of. A window destroyed under us counts as not viewable, without an X error.
bool isViewableOnScreen (juce::ComponentPeer& peer);
} // namespace kestrune::web
