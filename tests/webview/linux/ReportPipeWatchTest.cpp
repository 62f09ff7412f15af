// The one descriptor every helper's report pipe is watched through.

#include "ReportPipeWatch.h"
#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace kestrune::web;
using namespace kestrune::web::testing;

namespace
{
// A non-blocking, close-on-exec pipe whose read end is watched: put makes it readable, and drain
// reads until the non-blocking read returns nothing, leaving it unreadable until the next put.
struct Pipe
{
    Pipe()
    {
        EXPECT_EQ (pipe2 (ends, O_CLOEXEC | O_NONBLOCK), 0);
    }
    ~Pipe()
    {
        // An end left at -1 because pipe2 failed is skipped.
        for (const int fd : ends)
            if (fd >= 0)
                ::close (fd);
    }
    void put()
    {
        EXPECT_EQ (::write (ends[1], "x", 1), 1);
    }
    void drain()
    {
        char buffer[16];
        while (::read (ends[0], buffer, sizeof (buffer)) > 0)
        {
        }
    }
    int readEnd() const
    {
        return ends[0];
    }
    int ends[2] { -1, -1 };
};
} // namespace

// A helper's end is noticed inside the watch's own call, and ending one may end another: the
// callbacks of pipes unwatched meanwhile must not run, and a callback may unwatch itself.
TEST (ReportPipeWatch, CallbacksRunUntilUnwatchedEvenFromInsideADispatch)
{
    ReportPipeWatch watch;
    Pipe first, second, third;
    int firstCalls = 0, secondCalls = 0, thirdCalls = 0;

    // This callback drains its pipe, so each put gives one call: firstCalls is 1 after the first
    // put and 2 after the second.
    ASSERT_TRUE (watch.watch (first.readEnd(), [&] { ++firstCalls, first.drain(); }));
    // The refused duplicate leaves the draining callback in place.
    ASSERT_FALSE (watch.watch (first.readEnd(), [] {})) << "one callback per descriptor";
    ASSERT_TRUE (watch.watch (second.readEnd(),
                              [&]
                              {
                                  ++secondCalls;
                                  watch.unwatch (second.readEnd());
                                  watch.unwatch (third.readEnd());
                              }));
    ASSERT_TRUE (watch.watch (third.readEnd(),
                              [&]
                              {
                                  ++thirdCalls;
                                  watch.unwatch (second.readEnd());
                                  watch.unwatch (third.readEnd());
                              }));

    // Both pipes are made readable before pumping, so both may be ready in the same dispatch.
    second.put();
    third.put();
    ASSERT_TRUE (pumpUntil ([&] { return secondCalls + thirdCalls > 0; }, 5000));
    // The extra 100 ms gives the unwatched callback time to run if it wrongly could.
    pumpFor (100);
    EXPECT_EQ (secondCalls + thirdCalls, 1) << "whichever ran first unwatched the other";

    first.put();
    ASSERT_TRUE (pumpUntil ([&] { return firstCalls == 1; }, 5000));
    first.put();
    ASSERT_TRUE (pumpUntil ([&] { return firstCalls == 2; }, 5000));
    // After this, a put must not reach the callback, so the count stays at 2.
    watch.unwatch (first.readEnd());
    first.put();
    pumpFor (100);
    EXPECT_EQ (firstCalls, 2);
    // A negative descriptor is refused.
    EXPECT_FALSE (watch.watch (-1, [] {}));
}
