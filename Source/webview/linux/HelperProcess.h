#pragma once

#include "../wire/Frame.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrune::web
{
// One running browser helper: a child started with fork and exec, its command pipe on descriptor 3
// and its report pipe on descriptor 4, every other descriptor closed at exec. Reading and writing
// both happen on the message thread and never block it. The report pipe is polled from a framework
// timer rather than watched by the event loop: a VST3 host serves the event loop's descriptors
// through its run loop, and some hosts cannot take a descriptor coming or going while they call
// the plug-in, so starting and ending helpers must never change that set. No thread of ours runs
// beside the host's, not even while the host process exits. Destroying the object ends and reaps
// the child.
class HelperProcess : private juce::Timer
{
public:
    // Both are called on the message thread, from the polling timer; onEnd exactly once, after the
    // last frame, when the child has closed its end or sent something unreadable. Neither may
    // destroy the HelperProcess: hand the work on (MessageManager::callAsync) instead.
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

    // How often the report pipe is read, and the commands still waiting are written: half a display
    // frame, so that a control moved on the page reaches the plug-in within one.
    static constexpr int pollMilliseconds = 8;

private:
    HelperProcess() = default;

    void timerCallback() override;
    bool flush();
    void readReports();
    void stopReading();
    void endChild();

    pid_t pid = -1;
    int commandFd = -1, reportFd = -1;
    bool broken = false, reading = false;
    std::vector<std::uint8_t> outbox;
    std::size_t outboxStart = 0;
    wire::FrameDecoder decoder;
    std::array<std::uint8_t, 1 << 16> readBuffer {};
    FrameHandler onFrame;
    EndHandler onEnd;
};
} // namespace kestrune::web
