#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorTrap.h"

#include <atomic>

namespace kestrune::web
{
namespace
{
using Handler = int (*) (::Display*, XErrorEvent*);

// Only the message thread installs and removes the trap; the handler itself may run on any thread
// that reads an error from any connection while it is installed.
std::atomic<::Display*> trappedDisplay { nullptr };
std::atomic<int> errorsOnTrappedDisplay { 0 };
Handler previousHandler = nullptr;
int depth = 0;

int catchError (::Display* display, XErrorEvent* error)
{
    if (display == trappedDisplay.load())
    {
        ++errorsOnTrappedDisplay;
        return 0;
    }
    return previousHandler != nullptr ? previousHandler (display, error) : 0;
}

::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

XErrorTrap::XErrorTrap()
{
    auto* x11Display = frameworkDisplay();
    if (x11Display == nullptr)
        return;

    display = x11Display;
    auto& x11 = *juce::X11Symbols::getInstance();

    if (depth++ == 0)
    {
        // Errors of requests made before the trap still belong to whoever made them.
        x11.xSync (x11Display, False);
        trappedDisplay = x11Display;
        previousHandler = x11.xSetErrorHandler (catchError);
    }
    firstError = errorsOnTrappedDisplay.load();
}

XErrorTrap::~XErrorTrap()
{
    if (display == nullptr)
        return;

    auto& x11 = *juce::X11Symbols::getInstance();
    x11.xSync (static_cast<::Display*> (display), False);

    if (--depth == 0)
    {
        x11.xSetErrorHandler (previousHandler);
        previousHandler = nullptr;
        trappedDisplay = nullptr;
    }
}

int XErrorTrap::errorsCaught()
{
    if (display == nullptr)
        return 0;

    juce::X11Symbols::getInstance()->xSync (static_cast<::Display*> (display), False);
    return errorsOnTrappedDisplay.load() - firstError;
}
} // namespace kestrune::web
