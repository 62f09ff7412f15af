/*
 * Runs RunLoop's tests once in strict mode and once in lax mode. Each test gets a fresh loop, a
 * handler that counts its calls, and two pipes whose read ends are readable from the start, so one
 * iterate calls every registered handler. The run-failed flag is cleared before each test; the
 * tests expect lax mode's note about a change inside a callback to set it.
 */
#include "RunLoop.h"
#include "Output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <functional>

using namespace Steinberg;

namespace
{
class Handler : public bare::HostObject<Linux::IEventHandler>
{
public:
    std::function<void (int)> onReadable = [] (int) {};
    int calls = 0;

    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
    {
        ++calls;
        onReadable (fd);
    }
};

// A pipe with one byte waiting, so that its read end is always readable.
class ReadablePipe
{
public:
    // The byte is never read, so the read end stays readable for the whole test.
    ReadablePipe()
    {
        EXPECT_EQ (pipe (ends.data()), 0);
        EXPECT_EQ (write (ends[1], "x", 1), 1);
    }
    ~ReadablePipe()
    {
        close (ends[0]);
        close (ends[1]);
    }
    ReadablePipe (const ReadablePipe&) = delete;
    ReadablePipe& operator= (const ReadablePipe&) = delete;

    int fd() const
    {
        return ends[0];
    }

private:
    std::array<int, 2> ends {};
};

class RunLoopModes : public testing::TestWithParam<bare::RunLoopMode>
{
protected:
    void SetUp() override
    {
        bare::runFailedFlag() = false;
    }

    bool lax() const
    {
        return GetParam() == bare::RunLoopMode::lax;
    }

    void iterateOnce()
    {
        loop->iterate (bare::RunLoop::Clock::now() + std::chrono::milliseconds (100));
    }

    // owned() keeps just the test's own reference; the loop adds its own while it holds the
    // handler.
    const IPtr<bare::RunLoop> loop = owned (new bare::RunLoop (GetParam()));
    const IPtr<Handler> handler = owned (new Handler);
    ReadablePipe first, second;
};

TEST_P (RunLoopModes, UnregisteringRemovesEveryDescriptorOfTheHandlerOrOnlyOneWhenLax)
{
    ASSERT_EQ (loop->registerEventHandler (handler, first.fd()), kResultTrue);
    ASSERT_EQ (loop->registerEventHandler (handler, second.fd()), kResultTrue);

    // Strict takes both registrations in this call; lax takes only the first one, leaving one.
    EXPECT_EQ (loop->unregisterEventHandler (handler), kResultTrue);
    EXPECT_EQ (loop->registrations().descriptors, lax() ? 1u : 0u);
    // Lax now takes the remaining registration; strict has nothing left and answers
    // kInvalidArgument.
    EXPECT_EQ (loop->unregisterEventHandler (handler) == kResultTrue, lax());
    EXPECT_EQ (loop->registrations().descriptors, 0u);
    EXPECT_NE (loop->unregisterEventHandler (handler), kResultTrue) << "nothing was left to remove";
    EXPECT_FALSE (bare::runFailed()) << "every change came from outside a callback";
}

TEST_P (RunLoopModes, ARegistrationChangedInsideACallbackIsCarriedOutAndFailsTheRunWhenLax)
{
    ASSERT_EQ (loop->registerEventHandler (handler, first.fd()), kResultTrue);
    // The callback removes its own registration and adds one for the second pipe, both while the
    // loop is serving it.
    handler->onReadable = [this] (int)
    {
        loop->unregisterEventHandler (handler);
        loop->registerEventHandler (handler, second.fd());
    };
    iterateOnce();

    // The new registration has a serial that this pass did not snapshot, so it is not called in
    // the same pass.
    EXPECT_EQ (handler->calls, 1);
    EXPECT_EQ (bare::runFailed(), lax());
    EXPECT_EQ (loop->registrations().descriptors, 1u);
    handler->onReadable = [] (int) {};
    // On the next pass the second pipe is polled and the handler is called through it.
    iterateOnce();
    EXPECT_EQ (handler->calls, 2) << "the new registration is served";
}

TEST_P (RunLoopModes, AbandonedRegistrationsAreNeverCalledAgainAndStillCounted)
{
    ASSERT_EQ (loop->registerEventHandler (handler, first.fd()), kResultTrue);
    const auto abandoned = loop->abandonRegistrations();
    EXPECT_EQ (abandoned.descriptors, 1u);
    iterateOnce();
    EXPECT_EQ (handler->calls, 0);
    // Abandoned registrations are never served, yet they are still counted.
    EXPECT_EQ (loop->registrations().descriptors, 1u);
    // The reference the loop forgot, dropped here so that the handler goes.
    handler->release();
}

// Names the instances "strict" and "lax" instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P (BareHost, RunLoopModes, testing::Values (bare::RunLoopMode::strict, bare::RunLoopMode::lax),
                          [] (const testing::TestParamInfo<bare::RunLoopMode>& mode)
                          { return mode.param == bare::RunLoopMode::lax ? "lax" : "strict"; });
} // namespace
