#pragma once

#include <juce_core/juce_core.h>

// The page's interface language: 0 "en", 1 "fr", 2 "zh-Hans". Anything unknown is English.
namespace Kestrune
{
int languageIndexFromCode (const juce::String& code);
juce::String languageCodeFromIndex (int index);
} // namespace Kestrune
