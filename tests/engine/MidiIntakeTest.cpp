/*
 * Tests queueUiNote, which turns page notes into MIDI messages on uiMidiCollector, and how those
 * messages reach processBlock. The tests cover byte layout, clamping of notes and velocities,
 * ordering, and the dropping of notes queued before prepareToPlay.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Takes a block of 512 samples' worth of messages from the collector and copies each message's raw
// bytes.
std::vector<std::vector<juce::uint8>> drain (KestruneAudioProcessor& processor)
{
    juce::MidiBuffer buffer;
    processor.uiMidiCollector.removeNextBlockOfMessages (buffer, 512);
    std::vector<std::vector<juce::uint8>> messages;
    for (const auto metadata : buffer)
        messages.emplace_back (metadata.data, metadata.data + metadata.numBytes);
    return messages;
}

TEST (PageNotes, BecomeChannelOneMessagesWithClampedNotesAndVelocities)
{
    struct Case
    {
        int note;
        bool on;
        float velocity;
        std::vector<juce::uint8> bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Velocities are scaled by 127 and rounded: 0.8 → 101.6 → 102 and 0.5 → 63.5 → 64. NaN and
    // infinity give 102, the same as 0.8. Other velocities are clamped to 0..1 and notes to
    // 0..127. Note-offs are sent as 0x80 with velocity 0.
    for (const auto& c : { Case { 60, true, 0.8f, { 0x90, 60, 102 } }, Case { 60, false, 0.8f, { 0x80, 60, 0 } },
                           Case { 60, true, 0.5f, { 0x90, 60, 64 } }, Case { 60, true, 1.0f, { 0x90, 60, 127 } },
                           Case { 61, true, nan, { 0x90, 61, 102 } }, Case { 61, true, inf, { 0x90, 61, 102 } },
                           Case { 62, true, 1.5f, { 0x90, 62, 127 } }, Case { 62, true, -0.2f, { 0x90, 62, 0 } },
                           Case { -5, true, 0.8f, { 0x90, 0, 102 } }, Case { 300, false, 0.8f, { 0x80, 127, 0 } } })
    {
        KestruneAudioProcessor processor;
        processor.queueUiNote (c.note, c.on, c.velocity);
        EXPECT_EQ (drain (processor), std::vector<std::vector<juce::uint8>> { c.bytes })
            << "note " << c.note << " velocity " << c.velocity;
    }
}

TEST (PageNotes, PressAndReleaseBetweenBlocksReachTheNextBlockInOrder)
{
    ProcessorHarness h;
    h.processor.queueUiNote (64, true, 0.8f);
    h.processor.queueUiNote (64, false, 0.8f);
    h.buffer.setSize (2, 512);
    h.processor.processBlock (h.buffer, h.midi);
    std::vector<bool> onFlags;
    for (const auto metadata : h.midi)
        onFlags.push_back (metadata.getMessage().isNoteOn());
    // Both messages land in the same block, with the press before the release.
    EXPECT_EQ (onFlags, (std::vector<bool> { true, false }));
}

TEST (PageNotes, NoteQueuedBeforePreparationNeverPlays)
{
    // The fourth argument leaves the harness unprepared, so the note below is queued before
    // prepareToPlay.
    ProcessorHarness h (44100.0, 512, 2, false);
    h.processor.queueUiNote (60, true, 1.0f);
    h.processor.prepareToPlay (44100.0, 512);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (h.process().getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (h.processor.anyVoiceSounding.load());

    // A note queued after preparation does play; the level is checked on the second block after
    // it.
    h.processor.queueUiNote (60, true, 1.0f);
    h.process();
    EXPECT_GT (h.process().getMagnitude (0, 512), 0.0f);
}
} // namespace
