#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <ostream>

namespace kestrune::host
{
// `kestrune-host editor`: shows the plug-in's editor in a window on the user's display while
// the plug-in plays (without a sound card), optionally saves a screenshot once the page has
// painted, and closes after --seconds, on the window's close button, or on SIGINT or SIGTERM.
// Returns the program's exit code.
int runEditorCommand (juce::AudioPluginInstance& plugin, const Options& options, std::ostream& out, std::ostream& err);
} // namespace kestrune::host
