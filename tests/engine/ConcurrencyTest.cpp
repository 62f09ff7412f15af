#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
struct PageNote
{
    int note;
    bool on;
    bool operator== (const PageNote& other) const
    {
        return note == other.note && on == other.on;
    }
};

// Page notes and display reads come from other threads while the audio thread renders; run under
// ThreadSanitizer this shows that the queue and the display data are the only crossings and are safe.
// The notes that reach the audio thread arrive whole and in the order they were played (the queue may
// drop the oldest ones when the audio thread falls far behind, never reorder them).
TEST (Concurrency, PageNotesAndDisplayReadsRunAlongsideRendering)
{
    ProcessorHarness h (44100.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> queuedCount { 0 };
    std::vector<PageNote> queued;

    std::thread page (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                const PageNote note { 48 + (i / 2) % 24, i % 2 == 0 };
                queued.push_back (note);
                h.processor.queueUiNote (note.note, note.on, 0.8f);
                queuedCount.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            }
        });

    std::atomic<int> reads { 0 };
    std::thread display (
        [&]
        {
            float checksum = 0.0f;
            while (! stop.load())
            {
                for (float sample : h.newestScope (1024))
                    checksum += sample;
                for (float level : h.displayLevels())
                    checksum += level;
                checksum += h.processor.anyVoiceSounding.load (std::memory_order_relaxed) ? 1.0f : 0.0f;
                reads.fetch_add (1);
            }
            EXPECT_TRUE (std::isfinite (checksum));
        });

    std::vector<PageNote> received;
    int soundingBlocks = 0;
    const auto processBlock = [&]
    {
        h.processor.processBlock (h.buffer, h.midi);
        for (const auto metadata : h.midi)
        {
            const auto message = metadata.getMessage();
            ASSERT_EQ (message.getChannel(), 1);
            ASSERT_TRUE (message.isNoteOn() ? message.getVelocity() == 102 : message.isNoteOff());
            received.push_back ({ message.getNoteNumber(), message.isNoteOn() });
        }
        h.midi.clear();
        soundingBlocks += h.processor.anyVoiceSounding.load() ? 1 : 0;
    };

    h.buffer.setSize (2, 64);
    for (int block = 0; block < 2000 || queuedCount.load() < 100 || reads.load() < 10; ++block)
        processBlock();
    stop.store (true);
    page.join();
    display.join();
    processBlock();

    EXPECT_GT (soundingBlocks, 0);
    ASSERT_FALSE (received.empty());
    std::size_t next = 0;
    for (const auto& note : received)
    {
        while (next < queued.size() && ! (queued[next] == note))
            ++next;
        ASSERT_LT (next, queued.size()) << "a note arrived that was not played, or out of order";
        ++next;
    }
}
} // namespace
