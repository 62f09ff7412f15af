#include "RunLoop.h"

#include "Output.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace bare
{
tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    fds.push_back ({ nextSerial++, IPtr<Linux::IEventHandler> (handler), fd, false });
    return kResultTrue;
}

namespace
{
// Takes the handler's registrations out; they are released on return, once the list is whole
// again, since a release may call back into the loop.
template <typename Registration, typename Handler>
tresult removeRegistrationsOf (std::vector<Registration>& registrations, Handler* handler)
{
    std::vector<Registration> removed;
    const auto kept = std::stable_partition (registrations.begin(), registrations.end(),
                                             [handler] (const Registration& r) { return r.handler != handler; });
    std::move (kept, registrations.end(), std::back_inserter (removed));
    registrations.erase (kept, registrations.end());
    return removed.empty() ? kInvalidArgument : kResultTrue;
}
} // namespace

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    return removeRegistrationsOf (fds, handler);
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (milliseconds, 1));
    timers.push_back ({ nextSerial++, IPtr<Linux::ITimerHandler> (handler), interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    return removeRegistrationsOf (timers, handler);
}

void RunLoop::watch (int fd, std::function<void()> onReadable)
{
    hostWatches.push_back ({ fd, std::move (onReadable) });
}

void RunLoop::iterate (Clock::time_point deadline)
{
    auto wake = deadline;
    for (const auto& timer : timers)
        wake = std::min (wake, timer.due);

    std::vector<pollfd> polled;
    for (const auto& w : hostWatches)
        polled.push_back ({ w.fd, POLLIN, 0 });
    std::vector<std::uint64_t> serials;
    for (const auto& r : fds)
    {
        if (r.closed)
            continue;
        polled.push_back ({ r.fd, POLLIN, 0 });
        serials.push_back (r.serial);
    }

    const auto now = Clock::now();
    const auto wait = wake <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds> (wake - now).count();
    if (poll (polled.data(), polled.size(), static_cast<int> (wait)) < 0)
    {
        if (errno != EINTR)
            std::fprintf (stderr, "bare host: poll failed: %s\n", std::strerror (errno));
        return;
    }

    constexpr short ready = POLLIN | POLLHUP | POLLERR;
    const auto watches = hostWatches;
    for (size_t i = 0; i < watches.size(); ++i)
        if ((polled[i].revents & ready) != 0)
            watches[i].onReadable();

    for (size_t i = 0; i < serials.size(); ++i)
    {
        const auto& p = polled[watches.size() + i];
        if ((p.revents & POLLNVAL) != 0)
        {
            for (auto& r : fds)
                if (r.serial == serials[i])
                    r.closed = true;
            printLine ("note: the plug-in's descriptor %d was closed while registered", p.fd);
        }
        else if ((p.revents & ready) != 0)
        {
            callHandler (serials[i], p.fd);
        }
    }

    const auto firedAt = Clock::now();
    std::vector<std::uint64_t> due;
    for (const auto& timer : timers)
        if (timer.due <= firedAt)
            due.push_back (timer.serial);
    for (const auto serial : due)
        fireTimer (serial, firedAt);
}

void RunLoop::callHandler (std::uint64_t serial, int fd)
{
    const auto found =
        std::find_if (fds.begin(), fds.end(), [serial] (const FdRegistration& r) { return r.serial == serial; });
    if (found == fds.end())
        return;
    // Held for the call: the handler may unregister itself from inside it.
    const auto handler = found->handler;
    handler->onFDIsSet (fd);
}

void RunLoop::fireTimer (std::uint64_t serial, Clock::time_point now)
{
    const auto found = std::find_if (timers.begin(), timers.end(),
                                     [serial] (const TimerRegistration& r) { return r.serial == serial; });
    if (found == timers.end())
        return;
    found->due = now + found->interval;
    const auto handler = found->handler;
    handler->onTimer();
}

size_t RunLoop::releaseRegistrations()
{
    const auto leftFds = std::move (fds);
    const auto leftTimers = std::move (timers);
    fds.clear();
    timers.clear();
    return leftFds.size() + leftTimers.size();
}
} // namespace bare
