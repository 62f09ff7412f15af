#pragma once

#include <juce_core/juce_core.h>

namespace Kestrune
{
// The names of the six factory presets, in the order the page offers them as lessons.
juce::StringArray factoryPresetNames();
} // namespace Kestrune
