#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::web::testing
{
// Records every X error raised in the process while it exists, where the tests otherwise ignore
// harmless ones: what a host keeping Xlib's default handling would have ended on. The previous
// handler is put back afterwards. One at a time.
class XErrorRecorder
{
public:
    XErrorRecorder();
    ~XErrorRecorder();

    XErrorRecorder (const XErrorRecorder&) = delete;
    XErrorRecorder& operator= (const XErrorRecorder&) = delete;

    // One line per error ("BadWindow on request 2", ...), once the framework's connection has
    // received the server's answers to everything it sent.
    juce::StringArray errors();
};
} // namespace kestrune::web::testing
