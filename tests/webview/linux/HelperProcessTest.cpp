// The helper process plumbing with a stand-in child: descriptors, frames both ways, ends and reaping.

#include "HelperProcess.h"
#include "ChildReaper.h"
#include "MessagePump.h"

#include <juce_core/juce_core.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kestrune::web;
using namespace kestrune::web::testing;

namespace
{
const std::string childPath = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                  .getSiblingFile ("kestrune-frame-echo-child")
                                  .getFullPathName()
                                  .toStdString();

// What the process delivered.
struct Inbox
{
    std::mutex lock;
    std::vector<wire::Frame> frames;
    int ends = 0;

    HelperProcess::FrameHandler frameHandler()
    {
        return [this] (wire::Frame&& frame)
        {
            std::lock_guard<std::mutex> guard (lock);
            frames.push_back (std::move (frame));
        };
    }
    HelperProcess::EndHandler endHandler()
    {
        return [this]
        {
            std::lock_guard<std::mutex> guard (lock);
            ++ends;
        };
    }
    size_t frameCount()
    {
        std::lock_guard<std::mutex> guard (lock);
        return frames.size();
    }
    int endCount()
    {
        std::lock_guard<std::mutex> guard (lock);
        return ends;
    }
};

bool processExists (pid_t pid)
{
    return kill (pid, 0) == 0;
}

int threadsOfThisProcess()
{
    int count = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        count += entry.getFile().getFileName().containsOnly ("0123456789") ? 1 : 0;
    return count;
}
} // namespace

// Counts changes to the descriptors the framework's event loop watches: the ones a VST3 host is
// handed through its run loop.
struct WatchedDescriptorChanges final : juce::LinuxEventLoopInternal::Listener
{
    WatchedDescriptorChanges()
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }
    ~WatchedDescriptorChanges() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }
    void fdCallbacksChanged() override
    {
        ++count;
    }
    int count = 0;
};

// A host may call exit() with the editor open: then no thread of ours may be left running beside
// the host's own, touching what exit() is tearing down. And some hosts crash when a descriptor is
// added or removed while they call the plug-in: a helper starting, talking and dying must leave
// the watched descriptors as they were.
TEST (HelperProcess, ReportsArriveOnTheMessageThreadWithNoThreadOrDescriptorOfOurs)
{
    // The framework's timer thread runs in every editor (its display timer): count it in. And the
    // browser holds the report pipes' watch for its whole life.
    struct Idle final : juce::Timer
    {
        void timerCallback() override {}
    } idle;
    idle.startTimer (1000);
    juce::SharedResourcePointer<ReportPipeWatch> heldLikeTheBrowser;
    pumpFor (50);

    const auto threadsBefore = threadsOfThisProcess();
    const auto watchedBefore = juce::LinuxEventLoopInternal::getRegisteredFds();
    WatchedDescriptorChanges changes;
    bool allOnMessageThread = true;
    int frames = 0, ends = 0;
    const auto onMessageThread = [] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    auto process = HelperProcess::start (
        childPath, {},
        [&] (wire::Frame&&)
        {
            allOnMessageThread = allOnMessageThread && onMessageThread();
            ++frames;
        },
        [&]
        {
            allOnMessageThread = allOnMessageThread && onMessageThread();
            ++ends;
        });
    ASSERT_NE (process, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return frames == 1; }));
    EXPECT_EQ (threadsOfThisProcess(), threadsBefore);
    EXPECT_TRUE (process->send (R"({"echo":1})"));
    ASSERT_TRUE (pumpUntil ([&] { return frames == 2; }));

    kill (process->getProcessId(), SIGKILL);
    ASSERT_TRUE (pumpUntil ([&] { return ends == 1; }));
    process.reset();
    EXPECT_TRUE (allOnMessageThread);
    EXPECT_EQ (changes.count, 0);
    EXPECT_EQ (juce::LinuxEventLoopInternal::getRegisteredFds(), watchedBefore);
}

TEST (HelperProcess, ChildGetsOnlyItsTwoPipesBesideTheStandardOnes)
{
    // A descriptor the host left open without close-on-exec must not reach the child.
    const int leaky = open ("/dev/null", O_RDONLY);
    ASSERT_GE (leaky, 0);

    Inbox inbox;
    auto process = HelperProcess::start (childPath, {}, inbox.frameHandler(), inbox.endHandler());
    ASSERT_NE (process, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return inbox.frameCount() == 1; }));
    close (leaky);

    const auto report = juce::JSON::parse (juce::String (inbox.frames[0].json));
    juce::Array<int> descriptors;
    for (const auto& fd : *report["fds"].getArray())
        descriptors.add (static_cast<int> (fd));
    descriptors.sort();
    EXPECT_EQ (descriptors, (juce::Array<int> { 0, 1, 2, 3, 4 }));
}

TEST (HelperProcess, FramesGoBothWaysInOrderEvenWhenLargerThanThePipe)
{
    Inbox inbox;
    auto process = HelperProcess::start (childPath, {}, inbox.frameHandler(), inbox.endHandler());
    ASSERT_NE (process, nullptr);

    std::vector<std::uint8_t> big (3u << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t> (i * 31);

    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE (process->send ("{\"n\":" + std::to_string (n) + "}"));
    ASSERT_TRUE (process->send (R"({"n":"big"})", big.data(), big.size()));

    // The big frame does not fit the pipe: the rest goes out from the message loop.
    ASSERT_TRUE (pumpUntil ([&] { return inbox.frameCount() == 52; }));
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ (inbox.frames[static_cast<size_t> (n) + 1].json, "{\"n\":" + std::to_string (n) + "}");
    EXPECT_EQ (inbox.frames[51].data, big);
    EXPECT_EQ (inbox.endCount(), 0);
}

TEST (HelperProcess, AChildThatDiesIsReportedOnceAndWritingToItIsHarmless)
{
    Inbox inbox;
    auto process = HelperProcess::start (childPath, {}, inbox.frameHandler(), inbox.endHandler());
    ASSERT_NE (process, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return inbox.frameCount() == 1; }));

    kill (process->getProcessId(), SIGKILL);
    ASSERT_TRUE (pumpUntil ([&] { return inbox.endCount() == 1; }));

    // The pipe is broken now: no SIGPIPE may reach this process.
    bool refused = false;
    for (int attempt = 0; attempt < 10 && ! refused; ++attempt)
        refused = ! process->send (R"({"into":"nothing"})");
    EXPECT_TRUE (refused);
    process.reset();
    EXPECT_EQ (inbox.endCount(), 1);
}

namespace
{
// How a stand-in child behaves when told to quit.
struct QuitCase
{
    const char* name;
    bool hung, lingers;
};

constexpr QuitCase quitCases[] = {
    { "quits at once", false, false },
    { "takes its time to quit", false, true },
    { "never quits", true, false },
};

// A child started with the case's behaviour, its first report read.
struct StartedChild
{
    Inbox inbox;
    std::unique_ptr<HelperProcess> process;
    pid_t pid = -1;
    juce::File release; // a lingering child quits once this exists
};

void startChild (StartedChild& child, const QuitCase& quitCase, const juce::File& folder)
{
    child.release = folder.getChildFile (juce::String (quitCase.name).replaceCharacter (' ', '-'));
    std::vector<std::string> arguments;
    if (quitCase.hung)
        arguments = { "--hold" };
    if (quitCase.lingers)
        arguments = { "--linger", child.release.getFullPathName().toStdString() };
    child.process = HelperProcess::start (childPath, arguments, child.inbox.frameHandler(), child.inbox.endHandler());
    ASSERT_NE (child.process, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return child.inbox.frameCount() == 1; }));
    child.pid = child.process->getProcessId();
}

juce::File written (const StartedChild& child)
{
    return child.release.getSiblingFile (child.release.getFileName() + ".written");
}
} // namespace

// Ending a child never waits for it: the destructor returns with the child still there, and the
// child is reaped once it has quit, or killed once its grace time is over. A child that takes its
// time to quit (a browser writing its storage) is not cut short.
TEST (HelperProcess, EndingNeverWaitsAndTheChildIsReapedWhenItQuitsOrKilledWhenHung)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    for (const auto& quitCase : quitCases)
    {
        SCOPED_TRACE (quitCase.name);
        StartedChild child;
        startChild (child, quitCase, folder.getFile());
        if (::testing::Test::HasFatalFailure())
            return;

        child.process.reset();
        if (quitCase.hung || quitCase.lingers)
        {
            EXPECT_TRUE (processExists (child.pid)) << "the destructor waited for the child";
        }
        if (quitCase.lingers)
        {
            ASSERT_TRUE (child.release.create());
        }

        // Gone, not even a zombie: kill answers for a zombie too.
        EXPECT_TRUE (pumpUntil ([&] { return ! processExists (child.pid); }, HelperProcess::graceMilliseconds + 5000));
        if (quitCase.lingers)
        {
            EXPECT_TRUE (written (child).existsAsFile()) << "the child was killed while it was quitting";
        }
    }
    EXPECT_EQ (ChildReaper::pendingCount(), 0);
}

// When the framework shuts down (a plug-in's last instance released before its module is unloaded)
// nothing of ours may outlive it: a child still quitting gets the rest of its grace time, a hung one
// is killed, and both are reaped before the shutdown goes on.
TEST (HelperProcess, AtShutdownAQuittingChildFinishesAndAHungOneIsKilledBothReaped)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    StartedChild lingering, hung;
    startChild (lingering, quitCases[1], folder.getFile());
    startChild (hung, quitCases[2], folder.getFile());
    if (::testing::Test::HasFatalFailure())
        return;
    lingering.process.reset();
    hung.process.reset();
    ASSERT_TRUE (processExists (lingering.pid) && processExists (hung.pid)) << "the destructor waited for the child";
    ASSERT_EQ (ChildReaper::pendingCount(), 2);

    // Released only once the shutdown is under way: a shutdown that kills at once leaves nothing written.
    std::thread releaser (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            lingering.release.create();
        });
    ChildReaper::deleteInstance(); // what the framework's shutdown does
    releaser.join();
    EXPECT_FALSE (processExists (lingering.pid));
    EXPECT_FALSE (processExists (hung.pid));
    EXPECT_TRUE (written (lingering).existsAsFile()) << "the quitting child was killed";
    EXPECT_EQ (ChildReaper::pendingCount(), 0);
}

namespace
{
// A child the kernel takes its time to tear down: the kill lands 300 ms after it is asked for, as it
// can for a multi-threaded helper on a loaded machine (reapable only once its last thread has ended).
std::atomic<pid_t> killAskedFor { -1 };
std::thread lateKill;

void killLate (pid_t pid, int)
{
    killAskedFor = pid;
    lateKill = std::thread (
        [pid]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            ::kill (pid, SIGKILL);
        });
}
} // namespace

// A child killed after its grace time, and not yet gone when the framework shuts down, is still
// waited for and reaped: nothing of ours outlives the module, not even a zombie.
TEST (HelperProcess, AtShutdownAChildKilledAMomentAgoIsStillReaped)
{
    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        for (;;)
            pause();
    }

    ChildReaper::setKiller (killLate);
    ChildReaper::adopt (pid, 0);
    const bool killed = pumpUntil ([] { return killAskedFor.load() >= 0; }, 5000);
    ChildReaper::deleteInstance(); // what the framework's shutdown does
    ChildReaper::setKiller (nullptr);
    if (lateKill.joinable())
        lateKill.join();

    EXPECT_TRUE (killed) << "the reaper never killed the child after its grace time";
    EXPECT_EQ (killAskedFor.load(), pid);
    EXPECT_FALSE (processExists (pid)) << "the child was left behind, running or as a zombie";
    if (processExists (pid))
    {
        ::kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

TEST (HelperProcess, AMissingExecutableEndsAtOnce)
{
    Inbox inbox;
    auto process = HelperProcess::start ("/nonexistent/helper", {}, inbox.frameHandler(), inbox.endHandler());
    ASSERT_NE (process, nullptr); // fork worked; exec failed in the child
    EXPECT_TRUE (pumpUntil ([&] { return inbox.endCount() == 1; }, 5000));
    EXPECT_EQ (inbox.frameCount(), 0u);
}
