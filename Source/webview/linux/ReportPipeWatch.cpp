#include "ReportPipeWatch.h"

#include <juce_events/juce_events.h>

#include <sys/epoll.h>
#include <unistd.h>

namespace kestrune::web
{
ReportPipeWatch::ReportPipeWatch()
    : epollFd (epoll_create1 (EPOLL_CLOEXEC))
{
    if (epollFd >= 0)
        juce::LinuxEventLoop::registerFdCallback (epollFd, [this] (int) { dispatch(); });
}

ReportPipeWatch::~ReportPipeWatch()
{
    if (epollFd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (epollFd);
    ::close (epollFd);
}

bool ReportPipeWatch::watch (int fd, std::function<void()> onReadable)
{
    if (epollFd < 0 || fd < 0 || watched.count (fd) != 0)
        return false;

    epoll_event event {};
    event.events = EPOLLIN; // level-triggered: what one call leaves unread is reported again
    event.data.fd = fd;
    if (epoll_ctl (epollFd, EPOLL_CTL_ADD, fd, &event) != 0)
        return false;

    watched[fd] = std::move (onReadable);
    return true;
}

void ReportPipeWatch::unwatch (int fd)
{
    if (watched.erase (fd) != 0)
        epoll_ctl (epollFd, EPOLL_CTL_DEL, fd, nullptr);
}

void ReportPipeWatch::dispatch()
{
    epoll_event ready[16];
    const auto count = epoll_wait (epollFd, ready, 16, 0);

    for (int i = 0; i < count; ++i)
    {
        // Looked up afresh each time: an earlier callback may have unwatched this descriptor.
        const auto found = watched.find (ready[i].data.fd);
        if (found == watched.end())
            continue;

        const auto onReadable = found->second; // the callback may unwatch, and so destroy, the original
        onReadable();
    }
}
} // namespace kestrune::web
