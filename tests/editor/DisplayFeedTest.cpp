/*
 * Checks how the editor turns the processor's display state into page events. The processor's
 * scope ring, 8192 slots here, is read as the newest 1024 samples ending just before the write
 * position. Those samples are cut into 128 groups of eight, and each group is reduced by
 * peakOfGroup to one point. Each timer tick sends "drawbarSpectrumUpdate" and then "scopeUpdate"
 * through the fake transport, but only while the browser is visible. Most tests set processor
 * fields directly and call timerCallback by hand; the last one lets the real timer run under the
 * message loop.
 */
#include "DisplayFeed.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <limits>

using kestrune::test::OpenEditor;
namespace feed = Kestrune::DisplayFeed;

namespace
{
// Non-finite samples, used to show that NaN is skipped and that infinities clamp like any other
// out-of-range sample.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Reads a page array back as doubles. A non-array gives an empty vector, and any element that is
// not a number becomes NaN, which can never compare equal, so the test fails.
std::vector<double> numbersOf (const juce::var& array)
{
    std::vector<double> numbers;
    if (const auto* values = array.getArray())
        for (const auto& v : *values)
            numbers.push_back (v.isDouble() || v.isInt() || v.isInt64() ? static_cast<double> (v)
                                                                        : std::numeric_limits<double>::quiet_NaN());
    return numbers;
}

// Ties go to the earlier sample, so -0.5 beats the later 0.5. A group with nothing usable, all NaN
// or all zero, gives 0. Magnitudes above 1, infinite ones included, come back as ±1 with their
// sign kept.
TEST (DisplayFeed, EachGroupGivesItsLargestMagnitudeWithinMinusOneToOne)
{
    struct Case
    {
        const char* name;
        std::array<float, 8> group;
        float expected;
    };

    for (const auto& c : std::vector<Case> {
             { "negative peak of equal magnitude comes first",
               { 0.2f, -0.5f, 0.5f, 0.1f, -0.1f, 0.0f, 0.3f, 0.4f },
               -0.5f },
             { "NaN never taken", { nan, 0.3f, 0.1f, -0.2f, 0.0f, 0.05f, 0.1f, 0.2f }, 0.3f },
             { "NaN after a sample", { 0.1f, nan, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.1f },
             { "only NaNs", { nan, nan, nan, nan, nan, nan, nan, nan }, 0.0f },
             { "only zeros", {}, 0.0f },
             { "above 1", { 0.2f, 1.7f, -0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
             { "below -1", { 0.2f, 1.7f, -3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, -1.0f },
             { "positive infinity", { 0.0f, 0.0f, 0.0f, inf, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
             { "negative infinity", { 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -inf }, -1.0f },
             { "last sample largest", { 0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.6f }, -0.6f },
         })
        EXPECT_EQ (feed::peakOfGroup (c.group.data(), 8), c.expected) << c.name;
}

TEST (DisplayFeed, SnapshotEndsWithTheSampleBeforeTheWritePosition)
{
    // Each slot holds its own index, so every snapshot element names the slot it was copied from.
    KestruneAudioProcessor processor;
    for (size_t slot = 0; slot < processor.scopeBuffer.size(); ++slot)
        processor.scopeBuffer[slot] = static_cast<float> (slot);

    feed::Snapshot snapshot {};
    // Position 0 wraps to slots 7168 … 8191. Position 8191 gives 7167 … 8190. Position 1024 gives
    // exactly 0 … 1023 with no wrap.
    for (const int writePosition : { 100, 0, 1024, 8191 })
    {
        feed::copyNewestSamples (processor.scopeBuffer, writePosition, snapshot);
        for (int i = 0; i < feed::snapshotSize; ++i)
            ASSERT_EQ (snapshot[static_cast<size_t> (i)],
                       static_cast<float> ((writePosition - feed::snapshotSize + i + 8192) % 8192))
                << "write position " << writePosition << ", element " << i;
    }

    // Worked case: 100 − 1024 + 8192 = 7268 is the oldest slot copied, and 99 is the newest.
    feed::copyNewestSamples (processor.scopeBuffer, 100, snapshot);
    EXPECT_EQ (snapshot.front(), 7268.0f);
    EXPECT_EQ (snapshot.back(), 99.0f);
}

TEST (DisplayFeed, TickTracesTheNewest1024SamplesOldestFirst)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    open.takeEvents();

    // Write position 100: point 0 comes from slots 7268 … 7275 and point 127 from 92 … 99.
    auto& ring = processor.scopeBuffer;
    ring[7267] = 0.9f; // one slot too old
    // Point 0 takes -0.25, since its magnitude beats the 0.125 in the same group.
    ring[7268] = -0.25f;
    ring[7275] = 0.125f;
    ring[7276] = 0.375f; // point 1
    ring[91] = -0.75f;   // point 126
    // Point 127 covers 92 … 99 and takes -0.625 over 0.5.
    ring[92] = 0.5f;
    ring[99] = -0.625f;
    ring[100] = 0.8f; // the oldest slot of the ring, next to be written
    // Set last, so the tick reads a ring whose values are already in place.
    processor.scopeWritePos.store (100);

    open.editor->timerCallback();
    const auto scope = open.record.eventsWithId ("scopeUpdate");
    ASSERT_EQ (scope.size(), 1u);

    std::vector<double> expected (128, 0.0);
    expected[0] = -0.25;
    expected[1] = 0.375;
    expected[126] = -0.75;
    expected[127] = -0.625;
    // Every point not set above stays 0.
    EXPECT_EQ (numbersOf (scope[0].payload), expected);
}

TEST (DisplayFeed, EachTickSendsTheLevelsThenTheTrace)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    open.takeEvents();

    // A fresh processor: silence and nothing sounding.
    open.editor->timerCallback();
    auto events = open.takeEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].id, "drawbarSpectrumUpdate");
    EXPECT_EQ (events[1].id, "scopeUpdate");
    EXPECT_EQ (numbersOf (events[1].payload), std::vector<double> (128, 0.0));

    auto* spectrum = events[0].payload.getDynamicObject();
    ASSERT_NE (spectrum, nullptr);
    const auto& properties = spectrum->getProperties();
    // Property order matters here: "sounding" comes first and "levels" second.
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "sounding");
    EXPECT_EQ (properties.getName (1).toString(), "levels");
    EXPECT_TRUE (properties["sounding"].isBool());
    EXPECT_FALSE (static_cast<bool> (properties["sounding"]));
    EXPECT_EQ (numbersOf (properties["levels"]), std::vector<double> (16, 0.0));

    // Levels go out as the floats they are, harmonic 1 first.
    std::vector<double> levels;
    for (size_t k = 0; k < 16; ++k)
    {
        // Levels run from 0.01 to 1.51. The last one is above 1 and must still arrive unchanged,
        // unlike scope peaks.
        const float level = 0.1f * static_cast<float> (k) + 0.01f;
        processor.displayLevels[k] = level;
        levels.push_back (static_cast<double> (level));
    }
    processor.anyVoiceSounding = true;

    open.editor->timerCallback();
    events = open.takeEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].id, "drawbarSpectrumUpdate");
    EXPECT_TRUE (static_cast<bool> (events[0].payload["sounding"]));
    EXPECT_EQ (numbersOf (events[0].payload["levels"]), levels);
    EXPECT_EQ (events[1].id, "scopeUpdate");
    EXPECT_EQ (numbersOf (events[1].payload).size(), 128u);
}

TEST (DisplayFeed, NothingWhileTheBrowserIsHiddenAndBothOnTheFirstTickAfter)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    open.takeEvents();

    // While the browser is hidden, ticks send nothing at all.
    open.browser().setVisible (false);
    processor.scopeBuffer[8191] = 0.5f;
    open.editor->timerCallback();
    open.editor->timerCallback();
    EXPECT_TRUE (open.takeEvents().empty());

    // Changes made while hidden must show on the first visible tick. A fresh processor's write
    // position is 0, so slot 8191 is the newest sample and lands at point 127.
    processor.scopeBuffer[8191] = -0.5f;
    processor.displayLevels[3] = 0.25f;
    open.browser().setVisible (true);
    open.editor->timerCallback();
    const auto events = open.takeEvents();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].id, "drawbarSpectrumUpdate");
    EXPECT_EQ (static_cast<double> (events[0].payload["levels"][3]), 0.25);
    EXPECT_EQ (events[1].id, "scopeUpdate");
    EXPECT_EQ (static_cast<double> (events[1].payload[127]), -0.5);
}

TEST (DisplayFeed, TimerRunsEvery33MillisecondsWhileTheEditorIsOpen)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    EXPECT_TRUE (open.editor->isTimerRunning());
    EXPECT_EQ (open.editor->getTimerInterval(), 33);

    open.takeEvents();
    // Here the real timer fires under the message loop, not a hand call; two scope updates show
    // that it repeats.
    EXPECT_TRUE (kestrune::web::test::runMessageLoopUntil (
        [&] { return open.record.eventsWithId ("scopeUpdate").size() >= 2; }));
    EXPECT_FALSE (open.record.eventsWithId ("drawbarSpectrumUpdate").empty());
}
} // namespace
