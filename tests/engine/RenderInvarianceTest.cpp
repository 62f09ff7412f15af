/*
 * Renders the same one-second phrase of notes at several sample rates and compares renders made
 * with different block sizes, sample for sample. render builds an unprepared harness, sets fixed
 * parameters, prepares it, and places each event at its position within the block that contains
 * it. The test takes blocks of 512 as the reference and requires blocks of 1, 7 and 8192 to match
 * it exactly.
 */
#include "ParamIDs.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace ID = Kestrune::ParamIDs;

struct NoteEvent
{
    // Time of the event in seconds, rounded to a sample at each rate.
    double seconds;
    int note;
    bool on;
};

// Chords that overlap and release, then eighteen notes at once (two steals), all released together. Events
// lie at least 32 samples apart, so the synthesiser never moves one to the start of its sub-block.
std::vector<NoteEvent> phrase()
{
    // Distinct event times lie at least 0.05 s apart; at 22050 Hz that is about 1100 samples, far
    // more than the 32 the note above asks for. Events that share a time share a sample.
    std::vector<NoteEvent> events { { 0.0, 60, true },  { 0.05, 64, true }, { 0.1, 67, true },  { 0.3, 60, false },
                                    { 0.35, 72, true }, { 0.5, 64, false }, { 0.5, 67, false }, { 0.55, 72, false } };
    for (int note = 40; note < 58; ++note)
        events.push_back ({ 0.6, note, true });
    for (int note = 40; note < 58; ++note)
        events.push_back ({ 0.8, note, false });
    return events;
}

// Both channels, one after the other, of one second of the phrase with fixed parameters, rendered in blocks of the
// given size.
std::vector<float> render (double sampleRate, int blockSize)
{
    // The parameters are set before prepareToPlay, so every render starts from the same prepared
    // state, whatever the block size.
    ProcessorHarness h (sampleRate, blockSize, 2, false);
    for (int k = 0; k < 6; ++k)
        h.set (ID::partials[static_cast<std::size_t> (k)], 1.0f / static_cast<float> (k + 1));
    h.set (ID::frameBSource, 2.0f);
    h.set (ID::scanPosition, 0.3f);
    h.set (ID::bitDepth, 3.0f);
    h.set (ID::ampAttack, 0.01f);
    h.set (ID::ampDecay, 0.2f);
    h.set (ID::ampSustain, 0.6f);
    h.set (ID::ampRelease, 0.15f);
    h.set (ID::outputLevel, -6.0f);
    h.processor.prepareToPlay (sampleRate, blockSize);

    const auto events = phrase();
    // One second is sampleRate samples; at 44100 Hz in blocks of 512, that makes 86 full blocks
    // and a last block of 68.
    const int length = static_cast<int> (sampleRate);
    std::vector<float> left, right;
    for (int start = 0; start < length; start += blockSize)
    {
        // The last block is shortened so every render has exactly length samples per channel.
        const int n = std::min (blockSize, length - start);
        for (const auto& e : events)
        {
            // Each event's sample is rounded without regard to the block size, so every render
            // places it at the same absolute sample.
            const auto at = static_cast<int> (std::lround (e.seconds * sampleRate));
            // An event falls in exactly one block, from start up to start plus n, and goes in at
            // its offset there; with blocks of 1 the offset is always 0.
            if (at >= start && at < start + n)
                e.on ? h.noteOn (e.note, 100, at - start) : h.noteOff (e.note, at - start);
        }
        const auto& buffer = h.process (n);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    // The right channel is appended after the left, so one search covers both; an index at or
    // beyond length points into the right channel.
    left.insert (left.end(), right.begin(), right.end());
    return left;
}

TEST (RenderInvariance, APhraseRendersIdenticallyWhateverTheBlockSize)
{
    for (double sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        const auto reference = render (sampleRate, 512);
        // Rules out a silent reference, against which every block size would match.
        ASSERT_GT (*std::max_element (reference.begin(), reference.end()), 0.1f);
        for (int blockSize : { 1, 7, 8192 })
        {
            const auto rendered = render (sampleRate, blockSize);
            ASSERT_EQ (rendered.size(), reference.size());
            const auto firstDifference =
                std::mismatch (rendered.begin(), rendered.end(), reference.begin(), reference.end()).first;
            EXPECT_EQ (firstDifference, rendered.end())
                << sampleRate << " Hz, blocks of " << blockSize << ": first difference at sample "
                << (firstDifference - rendered.begin());
        }
    }
}
} // namespace
