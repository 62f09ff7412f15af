/*
 * Framework entry point: returns a new processor, which the caller owns.
 */
#include "KestruneAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestruneAudioProcessor();
}
