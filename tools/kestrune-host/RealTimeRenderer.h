#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kestrune::host
{
// Drives a plug-in's audio processing from a thread of its own at the pace of a sound card, block
// after block, without a sound card: the plug-in runs as it would in a playing DAW (its displays
// move, notes from its own window sound in its output), and the output is measured, not heard.
class RealTimeRenderer : private juce::Thread
{
public:
    RealTimeRenderer (juce::AudioProcessor& plugin, double sampleRate, int blockSize);
    ~RealTimeRenderer() override;

    // Prepares the plug-in and starts the thread; stop() ends it and releases the plug-in.
    void start();
    void stop();

    // The largest output magnitude since the last reset (non-finite samples count as 1).
    float peakSinceReset() const
    {
        return peak.load();
    }
    void resetPeak()
    {
        peak.store (0.0f);
    }

    std::int64_t blocksRendered() const
    {
        return blocks.load();
    }

private:
    void run() override;

    juce::AudioProcessor& plugin;
    const double sampleRate;
    const int blockSize;
    std::atomic<float> peak { 0.0f };
    std::atomic<std::int64_t> blocks { 0 };
    bool prepared = false;
};
} // namespace kestrune::host
