// Asks the X server whether the peer's window is viewable, reading its attributes inside an
// XErrorTrap. The define makes the framework's header expose the Xlib types used here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowViewable.h"
#include "XErrorTrap.h"

namespace kestrune::web
{
bool isViewableOnScreen (juce::ComponentPeer& peer)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    XErrorTrap trap;
    XWindowAttributes attributes {};
    const auto window = static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    const auto answered = juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0;
    // All three must hold: a failed request, an error caught for a vanished window, or an unmapped
    // ancestor each give false.
    return answered && trap.errorsCaught() == 0 && attributes.map_state == IsViewable;
}
} // namespace kestrune::web
