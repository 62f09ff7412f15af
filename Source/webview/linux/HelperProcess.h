#pragma once

#include "../wire/Frame.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace kestrune::web
{
// One running browser helper: a child started with fork and exec, its command pipe on descriptor 3
// and its report pipe on descriptor 4, every other descriptor closed at exec. A reader thread turns
// the reports into frames; writing happens on the message thread and never blocks it. Destroying
// the object ends and reaps the child.
class HelperProcess : private juce::Timer
{
public:
    // Both are called on the reader thread; onEnd exactly once, after the last frame, when the
    // child has closed its end or sent something unreadable.
    using FrameHandler = std::function<void (wire::Frame&&)>;
    using EndHandler = std::function<void()>;

    // Returns nothing if the child could not be started.
    static std::unique_ptr<HelperProcess> start (const std::string& executable,
                                                 const std::vector<std::string>& arguments, FrameHandler onFrame,
                                                 EndHandler onEnd);

    ~HelperProcess() override;

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    // Queues one frame for the child. Returns false once the child can no longer be written to.
    bool send (std::string_view json, const void* data = nullptr, std::size_t dataSize = 0);

    pid_t getProcessId() const
    {
        return pid;
    }

    // A child that stopped reading is treated as hung once this much is waiting for it.
    static constexpr std::size_t maxPendingBytes = 64u << 20;

private:
    HelperProcess() = default;

    void timerCallback() override;
    bool flush();
    void runReader (FrameHandler onFrame, EndHandler onEnd);
    void endChild();

    pid_t pid = -1;
    int commandFd = -1, reportFd = -1;
    int wakeRead = -1, wakeWrite = -1;
    bool broken = false;
    std::vector<std::uint8_t> outbox;
    std::size_t outboxStart = 0;
    std::thread reader;
};
} // namespace kestrune::web
