/*
 * Plays a plug-in continuously on a thread of its own and measures what it produces. start
 * prepares the plug-in in real-time mode and then launches run; stop ends the thread and then
 * releases the plug-in. run renders blocks with no MIDI input, records their peak and count in
 * atomics that other threads read, and either hands each block to the sink or waits on a clock.
 */
#include "RealTimeRenderer.h"

#include <cmath>

namespace kestrune::host
{
RealTimeRenderer::RealTimeRenderer (juce::AudioProcessor& p, double rate, int size, AudioSink* output)
    : juce::Thread ("kestrune-host audio")
    , plugin (p)
    , sampleRate (rate)
    , blockSize (size)
    , sink (output)
{
}

RealTimeRenderer::~RealTimeRenderer()
{
    stop();
}

void RealTimeRenderer::start()
{
    // The prepared flag makes start and stop safe to call twice; the destructor relies on this to
    // call stop unconditionally.
    if (prepared)
        return;
    plugin.setNonRealtime (false);
    plugin.prepareToPlay (sampleRate, blockSize);
    prepared = true;
    startThread (juce::Thread::Priority::high);
}

void RealTimeRenderer::stop()
{
    if (! prepared)
        return;
    // Waits up to 5000 ms for run to notice threadShouldExit before the plug-in's resources are
    // released.
    stopThread (5000);
    plugin.releaseResources();
    prepared = false;
}

void RealTimeRenderer::run()
{
    // A single buffer is used for both input and output, so it needs as many channels as the
    // larger side.
    const auto channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto blockMilliseconds = 1000.0 * blockSize / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        buffer.clear();
        midi.clear();
        plugin.processBlock (buffer, midi);

        float blockPeak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < blockSize; ++i)
                blockPeak = std::isfinite (samples[i]) ? std::max (blockPeak, std::abs (samples[i])) : 1.0f;
        }

        auto held = peak.load();
        // The shared peak only ever rises. If another thread changes it in between,
        // compare_exchange_weak reloads held and the comparison is made again.
        while (blockPeak > held && ! peak.compare_exchange_weak (held, blockPeak))
        {
        }
        blocks.fetch_add (1);

        if (sink != nullptr && ! sink->write (buffer))
            sink = nullptr;
        if (sink != nullptr)
        {
            // The blocking write has already set the pace, so the clock restarts from now; if the
            // sink later fails, pacing carries on from this point.
            due = juce::Time::getMillisecondCounterHiRes();
            continue;
        }

        // Keep the pace of a sound card; after a stall, start again from now rather than rush.
        due += blockMilliseconds;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // For example, 512 samples at 48000 Hz gives blocks of about 10.67 ms; falling more than
        // about 106.7 ms behind resets the clock instead of rendering a burst.
        if (due < now - 10.0 * blockMilliseconds)
            due = now;
        else if (due > now)
            wait (static_cast<int> (due - now));
    }
}
} // namespace kestrune::host
