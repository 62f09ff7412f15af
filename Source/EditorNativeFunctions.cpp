/*
 * Handlers that the editor binds to the page's named native functions. Each one takes the
 * processor, the call's argument array and a completion, and calls the completion at the end of
 * every path.
 */
#include "EditorNativeFunctions.h"

#include "InterfaceLanguage.h"
#include "KestruneAudioProcessor.h"

namespace Kestrune::EditorNativeFunctions
{
void handleUiMidi (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args, Completion complete)
{
    if (args.size() >= 2)
    {
        const int note = static_cast<int> (args[0]);
        const bool isNoteOn = static_cast<bool> (args[1]);
        // A third argument is converted as given. queueUiNote then clamps it to 0 … 1 and turns a
        // non-finite value into 0.8, so a bad velocity cannot reach the synthesiser.
        const float velocity = args.size() >= 3 ? static_cast<float> (args[2]) : 0.8f;
        processor.queueUiNote (note, isNoteOn, velocity);
    }

    complete (juce::var());
}

void handleApplyFactoryPreset (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args,
                               Completion complete)
{
    if (! args.isEmpty())
        processor.applyFactoryPreset (args[0].toString());

    complete (juce::var());
}

void handleGetUiLanguage (KestruneAudioProcessor& processor, const juce::Array<juce::var>&, Completion complete)
{
    // The language is stored as an index, and any index other than 1 or 2 answers "en".
    complete (languageCodeFromIndex (processor.uiLanguage));
}

void handleSetUiLanguage (KestruneAudioProcessor& processor, const juce::Array<juce::var>& args, Completion complete)
{
    if (! args.isEmpty())
        processor.uiLanguage = languageIndexFromCode (args[0].toString());

    complete (languageCodeFromIndex (processor.uiLanguage));
}
} // namespace Kestrune::EditorNativeFunctions
