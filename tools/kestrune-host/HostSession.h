#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace kestrune::host
{
// One plug-in instance loaded from a bundle, the way a DAW loads it.
class HostSession
{
public:
    // Loads the first plug-in class of the bundle; on failure instance() is null and error() says why.
    HostSession (const juce::File& bundle, double sampleRate, int blockSize);

    juce::AudioPluginInstance* instance() const
    {
        return plugin.get();
    }
    const juce::PluginDescription& description() const
    {
        return pluginDescription;
    }
    const juce::String& error() const
    {
        return loadError;
    }

    // --set, --load-state and --processor-state, in that order; false with a message on failure.
    bool applyStartOptions (const Options& options, juce::String& message);
    bool saveStateTo (const juce::File& file, juce::String& message);

    void printInfo (std::ostream& out) const;

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription pluginDescription;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::String loadError;
};
} // namespace kestrune::host
