#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class KestruneAudioProcessor;

// The functions the page calls by name. Each reads its arguments with the variant's own
// conversions (never refusing a type), acts on the processor and completes exactly once: a
// missing argument makes the call a no-op that still completes.
namespace Kestrune::EditorNativeFunctions
{
using Completion = std::function<void (juce::var)>;

// "uiMidi": note, on/off flag and an optional velocity (0.8 without one); answers void.
void handleUiMidi (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args, Completion complete);

// "applyFactoryPreset": the preset's name; answers void once the preset is set.
void handleApplyFactoryPreset (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args,
                               Completion complete);

// "getUiLanguage": answers the stored language's code; arguments are ignored.
void handleGetUiLanguage (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args, Completion complete);

// "setUiLanguage": stores the language of the code given (English for any unknown one) and
// answers the code now stored.
void handleSetUiLanguage (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args, Completion complete);
} // namespace Kestrune::EditorNativeFunctions
