#pragma once

#include "HostObject.h"
#include "RunLoopMode.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace bare
{
// The host's only loop: one poll over the host's own descriptors (standard input, its X connection)
// and every descriptor the plug-in registers, with the plug-in's timers as the poll's deadline.
// Registrations may come and go from inside any callback; in lax mode that is noted.
class RunLoop : public HostObject<Steinberg::Linux::IRunLoop>
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RunLoop (RunLoopMode loopMode);

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    RunLoopMode mode() const
    {
        return loopMode;
    }

    // A descriptor of the host's own, served before the plug-in's.
    void watch (int fd, std::function<void()> onReadable);

    // Waits at most until the deadline for anything to do, then does all of it once.
    void iterate (Clock::time_point deadline);

    struct Counts
    {
        size_t descriptors = 0;
        size_t timers = 0;
    };

    // What the plug-in has registered and not unregistered, whether still served or abandoned.
    Counts registrations() const;

    // Stops serving what the plug-in holds and forgets it without calling it again, not even to
    // release it: the plug-in's handlers may go with its last view or its module whatever references
    // the loop holds. What was abandoned now.
    Counts abandonRegistrations();

private:
    struct FdRegistration
    {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
        bool closed; // poll found the descriptor closed under its registration: no longer polled
    };

    struct TimerRegistration
    {
        std::uint64_t serial;
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    struct HostWatch
    {
        int fd;
        std::function<void()> onReadable;
    };

    // The plug-in's callback running now, if any: "onFDIsSet" with its descriptor, or "onTimer".
    struct RunningCallback
    {
        const char* name = nullptr;
        int fd = -1;
    };

    class Calling;

    void callHandler (std::uint64_t serial, int fd);
    void fireTimer (std::uint64_t serial, Clock::time_point now);
    void noteIfInsideCallback (const char* change);

    const RunLoopMode loopMode;
    RunningCallback running;
    std::vector<HostWatch> hostWatches;
    std::vector<FdRegistration> fds;
    std::vector<TimerRegistration> timers;
    std::uint64_t nextSerial = 1;
    Counts abandoned;
};
} // namespace bare
