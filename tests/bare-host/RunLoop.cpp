/*
 * Serves the plug-in's Linux run loop registrations, with one poll per iterate call. Each
 * registration gets a serial from nextSerial. iterate snapshots the serials it polls and looks
 * each one up again before calling it, so a registration removed by an earlier callback in the
 * same pass is skipped, and one added is first polled on the next pass. Calling records which
 * plug-in callback is running; in lax mode, a registration change made inside it is noted through
 * printNote. abandonRegistrations lets go of the handlers without releasing them and keeps their
 * counts.
 */
#include "RunLoop.h"

#include "Output.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

using namespace Steinberg;

namespace bare
{
namespace
{
// Takes out every registration of the handler, or only its first one; they are released when the
// returned list goes, once the loop's list is whole again, since a release may call back into the loop.
template <typename Registration, typename Handler>
std::vector<Registration> takeRegistrationsOf (std::vector<Registration>& registrations, Handler* handler,
                                               bool onlyFirst)
{
    std::vector<Registration> removed;
    // Lax unregisterEventHandler takes only the handler's first registration; every other caller
    // takes all of them.
    if (onlyFirst)
    {
        const auto found = std::find_if (registrations.begin(), registrations.end(),
                                         [handler] (const Registration& r) { return r.handler == handler; });
        if (found != registrations.end())
        {
            removed.push_back (*found);
            registrations.erase (found);
        }
        return removed;
    }
    // The registrations that are kept stay in order at the front, and the handler's registrations
    // are moved to the end.
    const auto kept = std::stable_partition (registrations.begin(), registrations.end(),
                                             [handler] (const Registration& r) { return r.handler != handler; });
    std::move (kept, registrations.end(), std::back_inserter (removed));
    registrations.erase (kept, registrations.end());
    return removed;
}
} // namespace

// Marks the plug-in's callback as running for as long as it lives.
class RunLoop::Calling
{
public:
    // The outer callback is saved and put back on destruction, so a nested call leaves the record
    // as it found it.
    Calling (RunLoop& runLoop, RunningCallback callback)
        : loop (runLoop)
        , outer (std::exchange (runLoop.running, callback))
    {
    }

    ~Calling()
    {
        loop.running = outer;
    }

    Calling (const Calling&) = delete;
    Calling& operator= (const Calling&) = delete;

private:
    RunLoop& loop;
    const RunningCallback outer;
};

RunLoop::RunLoop (RunLoopMode mode)
    : loopMode (mode)
{
}

void RunLoop::noteIfInsideCallback (const char* change)
{
    // Notes are made only in lax mode, and only while a plug-in callback is running.
    if (loopMode != RunLoopMode::lax || running.name == nullptr)
        return;
    const auto where = running.fd >= 0
                           ? std::string (running.name) + " (descriptor " + std::to_string (running.fd) + ")"
                           : std::string (running.name);
    printNote ("%s called from inside %s, while the host walks its registrations", change, where.c_str());
}

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // A null handler or a negative descriptor is refused before anything is noted or stored.
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    noteIfInsideCallback (("registerEventHandler (descriptor " + std::to_string (fd) + ")").c_str());

    if (loopMode == RunLoopMode::lax)
    {
        // In lax mode a descriptor already registered is overwritten in place with a new serial. A
        // pass that snapshotted the old serial then skips it instead of calling the new handler
        // early.
        const auto found = std::find_if (fds.begin(), fds.end(), [fd] (const FdRegistration& r) { return r.fd == fd; });
        if (found != fds.end())
        {
            // Released on return, once the table is whole again.
            const auto replaced = found->handler;
            *found = { nextSerial++, IPtr<Linux::IEventHandler> (handler), fd, false };
            return kResultTrue;
        }
    }
    // In strict mode the same descriptor may be registered twice, and both registrations are
    // polled.
    fds.push_back ({ nextSerial++, IPtr<Linux::IEventHandler> (handler), fd, false });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    noteIfInsideCallback ("unregisterEventHandler");
    if (loopMode == RunLoopMode::lax)
        return takeRegistrationsOf (fds, handler, true).empty() ? kResultFalse : kResultTrue;
    return takeRegistrationsOf (fds, handler, false).empty() ? kInvalidArgument : kResultTrue;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;
    noteIfInsideCallback (("registerTimer (" + std::to_string (milliseconds) + " ms)").c_str());
    // A zero interval becomes 1 ms. The first call is due one interval after registration.
    const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (milliseconds, 1));
    timers.push_back ({ nextSerial++, IPtr<Linux::ITimerHandler> (handler), interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    noteIfInsideCallback ("unregisterTimer");
    return takeRegistrationsOf (timers, handler, false).empty() ? kInvalidArgument : kResultTrue;
}

void RunLoop::watch (int fd, std::function<void()> onReadable)
{
    hostWatches.push_back ({ fd, std::move (onReadable) });
}

void RunLoop::iterate (Clock::time_point deadline)
{
    // The poll wakes at the earliest timer due or the deadline: with one timer due in 5 ms and a
    // deadline in 100 ms, it waits at most 5 ms.
    auto wake = deadline;
    for (const auto& timer : timers)
        wake = std::min (wake, timer.due);

    std::vector<pollfd> polled;
    // Host watches fill the first slots and the plug-in's descriptors the rest; the index
    // arithmetic below relies on this order.
    for (const auto& w : hostWatches)
        polled.push_back ({ w.fd, POLLIN, 0 });
    std::vector<std::uint64_t> serials;
    for (const auto& r : fds)
    {
        // A closed registration is skipped, so serials[i] pairs with polled[hostWatches.size() +
        // i].
        if (r.closed)
            continue;
        polled.push_back ({ r.fd, POLLIN, 0 });
        serials.push_back (r.serial);
    }

    const auto now = Clock::now();
    // Rounding up keeps poll from waking just before a timer is due: 2.3 ms left becomes a 3 ms
    // wait.
    const auto wait = wake <= now ? 0 : std::chrono::ceil<std::chrono::milliseconds> (wake - now).count();
    if (poll (polled.data(), polled.size(), static_cast<int> (wait)) < 0)
    {
        // On any poll failure the pass ends without serving anything, timers included; an
        // interrupted poll is not reported.
        if (errno != EINTR)
            std::fprintf (stderr, "bare host: poll failed: %s\n", std::strerror (errno));
        return;
    }

    // Hang-up and error count as readable, so the handler gets to see the end of its descriptor.
    constexpr short ready = POLLIN | POLLHUP | POLLERR;
    // The watches are copied, so a watch added by a callback cannot move the vector being walked.
    const auto watches = hostWatches;
    for (size_t i = 0; i < watches.size(); ++i)
        if ((polled[i].revents & ready) != 0)
            watches[i].onReadable();

    for (size_t i = 0; i < serials.size(); ++i)
    {
        const auto& p = polled[watches.size() + i];
        // POLLNVAL means the descriptor was closed while still registered; the registration is
        // marked so that it is no longer polled, but it stays counted.
        if ((p.revents & POLLNVAL) != 0)
        {
            for (auto& r : fds)
                if (r.serial == serials[i])
                    r.closed = true;
            printNote ("the plug-in's descriptor %d was closed while registered", p.fd);
        }
        else if ((p.revents & ready) != 0)
        {
            callHandler (serials[i], p.fd);
        }
    }

    // Due timers are collected by serial before any is fired, because a timer callback may add or
    // remove timers.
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
    // A registration removed earlier in this pass is not found and is not called.
    const auto found =
        std::find_if (fds.begin(), fds.end(), [serial] (const FdRegistration& r) { return r.serial == serial; });
    if (found == fds.end())
        return;
    // Held for the call: the handler may unregister itself from inside it.
    const auto handler = found->handler;
    const Calling calling (*this, { "onFDIsSet", fd });
    handler->onFDIsSet (fd);
}

void RunLoop::fireTimer (std::uint64_t serial, Clock::time_point now)
{
    const auto found = std::find_if (timers.begin(), timers.end(),
                                     [serial] (const TimerRegistration& r) { return r.serial == serial; });
    if (found == timers.end())
        return;
    // The next due time counts from this pass's firing time, so missed ticks are not made up: a 33
    // ms timer fired late is next due 33 ms after firedAt.
    found->due = now + found->interval;
    const auto handler = found->handler;
    const Calling calling (*this, { "onTimer", -1 });
    handler->onTimer();
}

RunLoop::Counts RunLoop::registrations() const
{
    // Abandoned registrations still count, since the plug-in never unregistered them.
    return { fds.size() + abandoned.descriptors, timers.size() + abandoned.timers };
}

RunLoop::Counts RunLoop::abandonRegistrations()
{
    const Counts now { fds.size(), timers.size() };
    // take() clears each pointer without releasing it, so nothing in the plug-in is called.
    for (auto& r : fds)
        r.handler.take();
    for (auto& r : timers)
        r.handler.take();
    fds.clear();
    timers.clear();
    abandoned.descriptors += now.descriptors;
    abandoned.timers += now.timers;
    return now;
}
} // namespace bare
