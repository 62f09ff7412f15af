#pragma once

#include <functional>
#include <map>

namespace kestrune::web
{
// One descriptor, registered once with the framework's event loop, for the report pipes of every
// browser helper in the process: an epoll set that the pipes join and leave. A VST3 host serves the
// event loop's descriptors through its run loop, and some hosts crash when one comes or goes while
// they call the plug-in; helpers start and end at such moments (a helper that dies is noticed inside
// the host's call), so their pipes must never be registered themselves.
//
// Held through juce::SharedResourcePointer by whatever must keep the set alive: a browser that
// outlives its helpers holds it for its whole life, so that only the first browser's opening and the
// last one's closing add or remove a descriptor. Message thread only.
class ReportPipeWatch
{
public:
    ReportPipeWatch();
    ~ReportPipeWatch();

    ReportPipeWatch (const ReportPipeWatch&) = delete;
    ReportPipeWatch& operator= (const ReportPipeWatch&) = delete;

    // Calls onReadable on the message thread whenever the descriptor has data, or its other end
    // closed, until unwatch. The callback may unwatch its own descriptor. False if it cannot be watched.
    bool watch (int fd, std::function<void()> onReadable);
    void unwatch (int fd);

private:
    void dispatch();

    int epollFd = -1;
    std::map<int, std::function<void()>> watched;
};
} // namespace kestrune::web
