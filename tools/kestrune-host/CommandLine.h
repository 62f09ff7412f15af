#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace kestrune::host
{
struct Options
{
    juce::String command; // "info", "render" or "editor"
    juce::File bundle;

    // Set before anything else happens: host parameter index and normalised value.
    std::vector<std::pair<int, float>> parameterSettings;
    std::optional<juce::File> loadState;          // a state this tool saved earlier
    std::optional<juce::File> loadProcessorState; // the plug-in's own state bytes
    std::optional<juce::File> saveState;

    juce::File output;
    std::optional<juce::File> midiFile;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    double tailSeconds = 2.0;
    bool quiet = false;

    // editor: a PNG of the window once the page has painted, and how long to keep it open.
    std::optional<juce::File> screenshot;
    std::optional<double> seconds;
    bool silent = false; // play to no sound card
};

// Parses the command line; on failure returns nothing and sets error.
std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error);

juce::String usage();
} // namespace kestrune::host
