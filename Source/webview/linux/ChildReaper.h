#pragma once

#include <juce_events/juce_events.h>

#include <sys/types.h>
#include <vector>

namespace kestrune::web
{
// Takes over child processes that have been asked to quit, so that ending one never waits for it:
// each is reaped as soon as it has quit, or killed once its grace time is over and then reaped. A
// timer on the message thread looks after them while any is left: no thread and no descriptor of
// its own, so it goes on working after the host's last plug-in view is removed (the framework's own
// message thread serves it then) and never changes what the host serves.
//
// When the framework shuts down (the plug-in's last instance released before its module is
// unloaded, or an application ending), whatever is left gets the rest of its grace time to finish
// quitting, so that what it writes on its way out is written, and is then killed and reaped: no
// child outlives the module, not even as a zombie.
class ChildReaper final
    : private juce::Timer
    , private juce::DeletedAtShutdown
{
public:
    // Message thread (or with the message manager locked). The child must have been told to quit.
    static void adopt (pid_t pid, int graceMilliseconds);

    // How many adopted children have not been reaped yet.
    static int pendingCount();

    // How often the children are looked at while any is left.
    static constexpr int pollMilliseconds = 20;

    // How a child is killed: SIGKILL, through its pidfd where there is one. Tests stand in for a
    // child the kernel takes its time to tear down; nothing else replaces it.
    using Killer = void (*) (pid_t pid, int pidfd);
    static void setKiller (Killer killer);

    JUCE_DECLARE_SINGLETON (ChildReaper, false)

private:
    struct Child
    {
        pid_t pid = -1;
        int pidfd = -1;            // names this very process, also once its pid is free again
        juce::uint32 deadline = 0; // to quit; once killed, to be gone
        bool killed = false;
    };

    ChildReaper() = default;
    ~ChildReaper() override;

    void timerCallback() override;

    static bool reap (Child& child);
    static void kill (Child& child, juce::uint32 now);
    // Lets go of its pidfd: the child is reaped, or given up on.
    static void forget (Child& child);
    static void finishWaiting (Child& child);

    std::vector<Child> children;
};
} // namespace kestrune::web
