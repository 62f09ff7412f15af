#pragma once

#include "MessagePump.h"
#include "Transport.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kestrune::web::testing
{
// The test pages: tests/webview/pages, with the page-side bridge scripts under /js/juce/.
std::optional<Resource> testPageResource (const juce::String& path);

// A page message in the bridge's form {eventId, payload}.
struct PageEvent
{
    juce::String eventId;
    juce::var payload;
};

// A top-level window on the test display that hosts a component at a known screen position.
class TestWindow
{
public:
    TestWindow (juce::Component& content, juce::Rectangle<int> screenBounds = { 40, 40, 400, 300 });
    ~TestWindow();

    juce::Component& getHost()
    {
        return host;
    }

private:
    juce::Component host;
};

// A TCP server on a free port of 127.0.0.1 that only counts the connections made to it: what a page
// would reach if it could reach outside its own files.
class ConnectionCounter
{
public:
    ConnectionCounter();
    ~ConnectionCounter();

    int getPort() const
    {
        return port;
    }
    int getConnectionCount() const
    {
        return connections.load();
    }

private:
    int listener = -1, port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    std::thread acceptor;
};

// Counts the screenshot's pixels close to a colour, inside an area of the screen.
int countScreenPixels (juce::Rectangle<int> area, juce::Colour colour);

// Process ids of the running children of a process whose command name starts with prefix
// (a prefix of an empty string: all of them).
std::vector<pid_t> childProcesses (pid_t parent, const juce::String& prefix = {});
bool isRunning (pid_t pid);
} // namespace kestrune::web::testing
