#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace kestrune::host
{
// Where rendered blocks can be heard. write() blocks until the device has taken the block, so a
// sink sets the pace; false means the device has failed.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual bool write (const juce::AudioBuffer<float>& block) = 0;
};

// Drives a plug-in's audio processing from a thread of its own, block after block, the way a
// playing DAW does: its displays move and notes from its own window sound in its output, which is
// measured and, given a sink, played. Without a sink (or once it fails) a clock keeps the pace a
// sound card would.
class RealTimeRenderer : private juce::Thread
{
public:
    RealTimeRenderer (juce::AudioProcessor& plugin, double sampleRate, int blockSize, AudioSink* sink = nullptr);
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
    AudioSink* sink;
    std::atomic<float> peak { 0.0f };
    std::atomic<std::int64_t> blocks { 0 };
    bool prepared = false;
};
} // namespace kestrune::host
