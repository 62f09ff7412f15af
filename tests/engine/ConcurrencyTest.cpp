#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// Page notes and display reads come from other threads while the audio thread renders; run under
// ThreadSanitizer this shows that the queue and the display data are the only crossings and are safe.
TEST (Concurrency, PageNotesAndDisplayReadsRunAlongsideRendering)
{
    ProcessorHarness h (44100.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> queued { 0 };

    std::thread page (
        [&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                h.processor.queueUiNote (48 + (i / 2) % 24, i % 2 == 0, 0.8f);
                queued.fetch_add (1);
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

    int soundingBlocks = 0;
    for (int block = 0; block < 2000 || queued.load() < 100 || reads.load() < 10; ++block)
    {
        h.process();
        if (h.processor.anyVoiceSounding.load())
            ++soundingBlocks;
    }
    stop.store (true);
    page.join();
    display.join();

    EXPECT_GT (soundingBlocks, 0);
    EXPECT_GE (queued.load(), 100);
}
} // namespace
