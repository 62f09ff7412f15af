// The trap that keeps X errors of requests on windows that may be gone away from the host.

// GoogleTest first: Xlib's macros (None among them) would break its headers.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorRecorder.h"
#include "XErrorTrap.h"

using kestrune::web::XErrorTrap;
using kestrune::web::testing::XErrorRecorder;

namespace
{
::Display* frameworkDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

// The id of a window that existed a moment ago: every request on it fails.
::Window destroyedWindow (::Display* display)
{
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);
    XSync (display, False);
    return window;
}
} // namespace

TEST (XErrorTrap, CatchesTheFrameworksErrorsOnlyAndPutsTheHostsHandlerBack)
{
    auto* display = frameworkDisplay();
    ASSERT_NE (display, nullptr);
    const auto gone = destroyedWindow (display);

    XErrorRecorder host; // stands for the host's own handler
    {
        XErrorTrap trap;
        XUnmapWindow (display, gone);
        EXPECT_EQ (trap.errorsCaught(), 1);

        {
            XErrorTrap inner;
            XReparentWindow (display, gone, DefaultRootWindow (display), 0, 0);
            EXPECT_EQ (inner.errorsCaught(), 1);
        }

        // An error of another connection, the host's own for example, is still the host's.
        auto* other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
        XUnmapWindow (other, gone);
        XSync (other, False);
        XCloseDisplay (other);

        EXPECT_EQ (trap.errorsCaught(), 2);
        EXPECT_EQ (host.errors().size(), 1);

        // A request still unanswered when the trap ends is waited for: its error is the trap's too.
        XSelectInput (display, gone, 0);
    }
    EXPECT_EQ (host.errors().size(), 1) << host.errors().joinIntoString (", ");

    // Once the trap is gone, the host's handler hears of the framework's errors again.
    XUnmapWindow (display, gone);
    EXPECT_EQ (host.errors(), juce::StringArray ({ "BadWindow on request 10", "BadWindow on request 10" }));
}
