#pragma once

#include "HostObject.h"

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
// Registrations may come and go from inside any callback.
class RunLoop : public HostObject<Steinberg::Linux::IRunLoop>
{
public:
    using Clock = std::chrono::steady_clock;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    // A descriptor of the host's own, served before the plug-in's.
    void watch (int fd, std::function<void()> onReadable);

    // Waits at most until the deadline for anything to do, then does all of it once.
    void iterate (Clock::time_point deadline);

    // Drops what the plug-in left registered, so that nothing of it is called or held any more.
    size_t releaseRegistrations();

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

    void callHandler (std::uint64_t serial, int fd);
    void fireTimer (std::uint64_t serial, Clock::time_point now);

    std::vector<HostWatch> hostWatches;
    std::vector<FdRegistration> fds;
    std::vector<TimerRegistration> timers;
    std::uint64_t nextSerial = 1;
};
} // namespace bare
