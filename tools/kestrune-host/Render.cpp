/*
 * Renders a MIDI sequence offline through a plug-in to a WAV file. First the plug-in's layout is
 * set to no inputs and the requested number of outputs. Then the events are cut into blocks and
 * each block is processed. The output is both measured and written. The returned summary holds the
 * sample count, the peak, the RMS and whether any non-finite samples occurred.
 */
#include "Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace kestrune::host
{
namespace
{
bool configureOutput (juce::AudioPluginInstance& plugin, int channels)
{
    auto layout = plugin.getBusesLayout();
    // Every input bus is disabled, so an effect processes its buffer without any input signal.
    for (auto& input : layout.inputBuses)
        input = juce::AudioChannelSet::disabled();
    if (layout.outputBuses.isEmpty())
        return false;
    // The count is turned into a standard set, for example 1 into mono and 2 into stereo.
    // setBusesLayout returns false when the plug-in refuses it.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
    return plugin.setBusesLayout (layout);
}

void addBlockToSummary (const juce::AudioBuffer<float>& buffer, int numSamples, RenderSummary& summary,
                        double& sumOfSquares)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float s = samples[i];
            // Non-finite samples are only flagged. They are left out of both the peak and the sum
            // of squares.
            if (! std::isfinite (s))
            {
                summary.hasNonFinite = true;
                continue;
            }
            summary.peak = std::max (summary.peak, std::abs (s));
            sumOfSquares += static_cast<double> (s) * static_cast<double> (s);
        }
    }
}
} // namespace

bool renderToWav (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence, const Options& options,
                  RenderSummary& summary, juce::String& error)
{
    if (! configureOutput (plugin, options.channels))
    {
        error = "the plug-in refuses " + juce::String (options.channels) + " output channel(s)";
        return false;
    }

    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    // The length is the last event plus the tail, rounded up. For example, 2.0 s plus 1.0 s at
    // 48000 Hz gives 144000 samples: 281 full blocks of 512 and a final block of 128.
    const auto totalSamples =
        static_cast<juce::int64> (std::ceil ((sequence.getEndTime() + options.tailSeconds) * rate));

    // FileOutputStream appends to an existing file, so the old file is deleted first to make sure
    // the WAV starts at byte 0.
    options.output.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (options.output.createOutputStream());
    if (stream == nullptr || ! stream->openedOk())
    {
        error = "cannot write " + options.output.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (options.channels), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot create a WAV writer";
        return false;
    }
    stream.release(); // the writer owns it now

    // Offline mode lets the plug-in take as long as it needs for each block.
    plugin.setNonRealtime (true);
    plugin.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (options.channels, blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    double sumOfSquares = 0.0;
    int lastPercent = -1;

    for (juce::int64 start = 0; start < totalSamples; start += blockSize)
    {
        const int n = static_cast<int> (std::min<juce::int64> (blockSize, totalSamples - start));
        const double blockEnd = static_cast<double> (start + n) / rate;

        midi.clear();
        // An event belongs to the first block that ends after its time stamp. For example, 0.25 s
        // at 48000 Hz is sample 12000, which falls in the block starting at 11776 at offset 224.
        // The clamp puts negative time stamps at sample 0.
        while (nextEvent < sequence.getNumEvents() &&
               sequence.getEventPointer (nextEvent)->message.getTimeStamp() < blockEnd)
        {
            const auto& message = sequence.getEventPointer (nextEvent)->message;
            const auto position = static_cast<juce::int64> (std::floor (message.getTimeStamp() * rate)) - start;
            midi.addEvent (message, static_cast<int> (juce::jlimit<juce::int64> (0, n - 1, position)));
            ++nextEvent;
        }

        // The last block may be shorter. The buffer is resized without reallocating, so
        // processBlock and the writer see exactly n samples.
        buffer.setSize (options.channels, n, false, false, true);
        buffer.clear();
        plugin.processBlock (buffer, midi);

        addBlockToSummary (buffer, n, summary, sumOfSquares);
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
        summary.samples += n;

        const int percent = static_cast<int> (100 * (start + n) / totalSamples);
        // Progress is printed when the tens digit changes and at 100%, and never twice for the
        // same value: for example, 9 to 10 prints, while 11 to 15 does not.
        if (! options.quiet && (percent / 10 != lastPercent / 10 || percent == 100) && percent != lastPercent)
        {
            std::cerr << "\rrendering " << options.output.getFileName() << ": " << percent << "%" << std::flush;
            lastPercent = percent;
        }
    }
    if (! options.quiet)
        std::cerr << "\n";

    plugin.releaseResources();
    const auto valueCount = static_cast<double> (summary.samples) * options.channels;
    // The RMS is taken over every channel of every rendered sample. With zero samples it is
    // reported as 0 rather than dividing by zero.
    summary.rms = valueCount > 0 ? std::sqrt (sumOfSquares / valueCount) : 0.0;
    return true;
}
} // namespace kestrune::host
