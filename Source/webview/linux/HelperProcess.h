#pragma once

#include "../wire/Frame.h"
#include "ReportPipeWatch.h"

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
// both happen on the message thread and never block it: the report pipe is watched through the
// process's ReportPipeWatch, so no thread of ours runs beside the host's, not even while the host
// process exits, and no descriptor is registered with the host for it. Destroying the object asks
// the child to quit and hands it to the ChildReaper, which reaps it once it has quit and kills it if
// it has not within the grace time: the destructor never waits for the child.
class HelperProcess : private juce::Timer
{
public:
    // Both are called on the message thread, from the report pipe's watch; onEnd exactly once, after the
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

    // How long a child told to quit may take before it is killed.
    static constexpr int graceMilliseconds = 2000;

private:
    HelperProcess() = default;

    void timerCallback() override;
    bool flush();
    void readReports();
    void stopReading();

    pid_t pid = -1;
    int commandFd = -1, reportFd = -1;
    bool broken = false, reading = false;
    std::vector<std::uint8_t> outbox;
    std::size_t outboxStart = 0;
    juce::SharedResourcePointer<ReportPipeWatch> reportWatch;
    wire::FrameDecoder decoder;
    std::array<std::uint8_t, 1 << 16> readBuffer {};
    FrameHandler onFrame;
    EndHandler onEnd;
};
} // namespace kestrune::web
