/*
 * Checks the display data the processor publishes while it renders through ProcessorHarness. The
 * scope ring holds recent output samples; newestScope reads it and scopeWritePos tracks it. The
 * per-harmonic live levels are read with displayLevels, alongside the anyVoiceSounding flag. Each
 * test plays notes, renders blocks and compares those reads with the rendered buffer or with
 * levels built by expectedLevels.
 */
#include "ParamIDs.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
namespace ID = Kestrune::ParamIDs;

// Copies the first count samples of one channel so they can be compared with what the scope holds.
std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int ch, int count)
{
    return { buffer.getReadPointer (ch), buffer.getReadPointer (ch) + count };
}

// The scope shows the output as it leaves, after the output level: here fading from 0 to -20 dB.
TEST (ScopeRing, AppendsEachMonoBlockAndWrapsAfterItsLength)
{
    ProcessorHarness h (44100.0, 512, 1);
    // Before anything is rendered, the scope reads as silence.
    EXPECT_EQ (h.newestScope (1024), std::vector<float> (1024, 0.0f));
    h.set (ID::outputLevel, -20.0f);

    h.noteOn (69);
    const auto& first = h.process (100);
    // scopeWritePos counts the mono samples written into the ring, so one block of 100 leaves it
    // at 100.
    EXPECT_EQ (h.processor.scopeWritePos.load(), 100);
    EXPECT_EQ (h.newestScope (100), channel (first, 0, 100));

    for (int block = 0; block < 16; ++block)
        h.process (512);
    // Sixteen blocks of 512 add 8192 samples and the position comes back to 100, so the ring's
    // length divides 8192.
    EXPECT_EQ (h.processor.scopeWritePos.load(), 100);
    EXPECT_EQ (h.newestScope (512), channel (h.buffer, 0, 512));

    h.process (1024); // longer than prepared: a mono block still enters whole
    EXPECT_EQ (h.processor.scopeWritePos.load(), 1124);
    EXPECT_EQ (h.newestScope (1024), channel (h.buffer, 0, 1024));
    // -20 dB is a gain of 10^(-20/20) = 0.1, and the scope takes the output after that gain.
    EXPECT_NEAR (h.buffer.getMagnitude (0, 1024), 0.1f, 0.02f);
}

TEST (ScopeRing, MixesChannelsAndTakesNoMoreThanThePreparedBlock)
{
    ProcessorHarness h (44100.0, 512, 2);
    h.noteOn (69);
    const auto& out = h.process (1024);
    // Only the prepared 512 of the 1024 rendered samples enter the ring, so the position stops at
    // 512.
    EXPECT_EQ (h.processor.scopeWritePos.load(), 512);
    const auto scope = h.newestScope (512);
    // Each scope sample is the mean of the left and right samples at the same index.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (scope[static_cast<std::size_t> (i)], (out.getSample (0, i) + out.getSample (1, i)) * 0.5f) << i;
    EXPECT_NE (out.getMagnitude (512, 512), 0.0f); // the rest of the block is still played

    // With no output channels nothing reaches the scope, yet the note still starts a voice.
    ProcessorHarness noChannels (44100.0, 512, 0);
    noChannels.noteOn (69);
    noChannels.process (256);
    EXPECT_EQ (noChannels.processor.scopeWritePos.load(), 0);
    EXPECT_TRUE (noChannels.processor.anyVoiceSounding.load());
}

// Gives the levels expected when every partial is at 1. For maxPartials 8, harmonics 1 to 6 read
// 1.0, harmonic 7 reads 0.5, harmonic 8 reads 0, and 9 to 16 stay 0.
std::vector<float> expectedLevels (int maxPartials)
{
    std::vector<float> levels (16, 0.0f);
    for (int h = 1; h <= maxPartials; ++h)
        levels[static_cast<std::size_t> (h - 1)] =
            (h == 1 || h <= maxPartials - 2) ? 1.0f : (h == maxPartials ? 0.0f : 0.5f);
    return levels;
}

void expectLevelsNear (const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_NEAR (actual[k], expected[k], 1e-6f) << what << ", harmonic " << k + 1;
}

TEST (LiveLevels, ShowTheMostRecentlyStartedSoundingVoice)
{
    ProcessorHarness h;
    // With all partials at full level, the displayed levels show only the taper set by each note's
    // harmonic limit.
    for (const char* id : ID::partials)
        h.set (id, 1.0f);
    EXPECT_FALSE (h.processor.anyVoiceSounding.load());

    h.noteOn (69); // 16 harmonics allowed
    h.process();
    expectLevelsNear (h.displayLevels(), expectedLevels (16), "first note");

    h.noteOn (100); // 8 harmonics allowed, and started later
    h.process();
    expectLevelsNear (h.displayLevels(), expectedLevels (8), "second note");

    h.noteOff (100);
    h.process();
    expectLevelsNear (h.displayLevels(), expectedLevels (8), "second note releasing");
    h.noteOff (69);
    for (int i = 0; i < 8; ++i) // the second release (0.1 s) ends first
        h.process();
    // Only note 69 is still releasing, and the display has gone back to its levels.
    ASSERT_EQ (h.playingNotes(), std::vector<int> { 69 });
    expectLevelsNear (h.displayLevels(), expectedLevels (16), "first note still releasing");
    EXPECT_TRUE (h.processor.anyVoiceSounding.load());

    for (int i = 0; i < 8; ++i)
        h.process();
    EXPECT_TRUE (h.playingNotes().empty());
    EXPECT_FALSE (h.processor.anyVoiceSounding.load());
    // After the voices fall silent, the last levels stay on display instead of dropping to zero.
    expectLevelsNear (h.displayLevels(), expectedLevels (16), "kept after silence");
}
} // namespace
