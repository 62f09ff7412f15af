#include "ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::web
{
namespace
{
// Whether the wrapping millisecond counter has reached the deadline.
bool reached (juce::uint32 now, juce::uint32 deadline)
{
    return static_cast<juce::int32> (now - deadline) >= 0;
}

// After SIGKILL a child is gone within milliseconds, but a multi-threaded one (a helper, with WebKit's
// threads) is reapable only once its last thread has ended, which a heavily loaded machine can delay;
// one the kernel holds in an uninterruptible wait for longer is left as it is rather than holding up
// whoever shuts the framework down.
constexpr int afterKillMilliseconds = 5000;

void killWithSigkill (pid_t pid, int pidfd)
{
    // Through the pidfd the signal can only reach this child, even if someone else reaped it and its
    // pid went to a new process.
    if (pidfd >= 0)
        syscall (SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    else
        ::kill (pid, SIGKILL);
}

ChildReaper::Killer killer = killWithSigkill;
} // namespace

JUCE_IMPLEMENT_SINGLETON (ChildReaper)

void ChildReaper::adopt (pid_t pid, int graceMilliseconds)
{
    if (pid <= 0)
        return;

    Child child;
    child.pid = pid;
    child.pidfd = static_cast<int> (syscall (SYS_pidfd_open, pid, 0));
    child.deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (std::max (0, graceMilliseconds));

    if (reap (child))
        return;

    // Without a message loop nothing would ever look at it again: finish here.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        finishWaiting (child);
        return;
    }

    auto* reaper = getInstance();
    reaper->children.push_back (child);
    if (! reaper->isTimerRunning())
        reaper->startTimer (pollMilliseconds);
}

void ChildReaper::setKiller (Killer newKiller)
{
    killer = newKiller != nullptr ? newKiller : killWithSigkill;
}

int ChildReaper::pendingCount()
{
    auto* reaper = getInstanceWithoutCreating();
    return reaper != nullptr ? static_cast<int> (reaper->children.size()) : 0;
}

ChildReaper::~ChildReaper()
{
    stopTimer();
    for (auto& child : children)
        finishWaiting (child);
    children.clear();
    clearSingletonInstance();
}

void ChildReaper::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    const auto done = [now] (Child& child)
    {
        if (reap (child))
            return true;
        // A killed child is looked at until it is gone: the kernel may take a while to tear it down.
        if (! child.killed && reached (now, child.deadline))
            kill (child, now);
        return false;
    };
    children.erase (std::remove_if (children.begin(), children.end(), done), children.end());

    if (children.empty())
        stopTimer();
}

// True once the child is gone: reaped here, or already reaped by someone else (a host that ignores
// SIGCHLD has the kernel reap its children).
bool ChildReaper::reap (Child& child)
{
    pid_t result;
    do
        result = waitpid (child.pid, nullptr, WNOHANG);
    while (result < 0 && errno == EINTR);

    if (result == 0)
        return false;

    forget (child);
    return true;
}

void ChildReaper::forget (Child& child)
{
    if (child.pidfd >= 0)
        ::close (child.pidfd);
    child.pidfd = -1;
}

void ChildReaper::kill (Child& child, juce::uint32 now)
{
    child.killed = true;
    child.deadline = now + afterKillMilliseconds;
    killer (child.pid, child.pidfd);
}

void ChildReaper::finishWaiting (Child& child)
{
    // A child the timer killed a moment ago may not be gone yet (a multi-threaded one is reapable only
    // once its last thread has ended): it still gets its full time to be torn down.
    if (child.killed)
        child.deadline = juce::Time::getMillisecondCounter() + afterKillMilliseconds;

    while (! reap (child))
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (! child.killed && reached (now, child.deadline))
        {
            kill (child, now);
        }
        else if (child.killed && reached (now, child.deadline))
        {
            forget (child);
            return;
        }
        usleep (1000);
    }
}
} // namespace kestrune::web
