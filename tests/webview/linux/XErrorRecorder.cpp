// Installs a process-wide Xlib error handler that adds one line per error to a file-static list
// under a mutex, and puts back the handler it replaced when destroyed. errors() first syncs the
// framework's display, so errors of requests already sent have reached the handler, then returns a
// copy of the list. All state is file-static, so only one recorder may exist at a time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XErrorRecorder.h"

#include <mutex>

namespace kestrune::web::testing
{
namespace
{
using Handler = int (*) (::Display*, XErrorEvent*);

std::mutex lock;
juce::StringArray recorded;
Handler previous = nullptr;

// Four codes get their Xlib names; any other is written as "error N".
juce::String errorName (int code)
{
    switch (code)
    {
    case BadWindow:
        return "BadWindow";
    case BadAtom:
        return "BadAtom";
    case BadMatch:
        return "BadMatch";
    case BadDrawable:
        return "BadDrawable";
    default:
        return "error " + juce::String (code);
    }
}

int record (::Display*, XErrorEvent* error)
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.add (errorName (error->error_code) + " on request " + juce::String (error->request_code));
    return 0;
}
} // namespace

XErrorRecorder::XErrorRecorder()
{
    std::lock_guard<std::mutex> guard (lock);
    recorded.clear();
    previous = XSetErrorHandler (record);
}

XErrorRecorder::~XErrorRecorder()
{
    // Called for its XSync, so errors of requests still pending are recorded here before the
    // previous handler takes over again.
    errors();
    XSetErrorHandler (previous);
}

juce::StringArray XErrorRecorder::errors()
{
    if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = windowSystem->getDisplay())
            XSync (display, False);

    std::lock_guard<std::mutex> guard (lock);
    return recorded;
}
} // namespace kestrune::web::testing
