#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune::host
{
struct RenderSummary
{
    juce::int64 samples = 0;
    float peak = 0.0f;
    double rms = 0.0;
    bool hasNonFinite = false;
};

// Plays the sequence through the plug-in block by block and writes the output as a 32-bit float WAV file,
// so that a chord above full scale is kept as it is rather than clipped.
bool renderToWav (juce::AudioPluginInstance& plugin, const juce::MidiMessageSequence& sequence, const Options& options,
                  RenderSummary& summary, juce::String& error);
} // namespace kestrune::host
