#include "InterfaceLanguage.h"
#include "KestruneAudioProcessor.h"

namespace
{
const juce::Identifier uiLanguageProperty{ "uiLanguage" };
}

void KestruneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (uiLanguageProperty, Kestrune::languageCodeFromIndex (uiLanguage), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KestruneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    const auto restored = juce::ValueTree::fromXml (*xml);
    parameters.replaceState (restored);

    if (restored.hasProperty (uiLanguageProperty))
        uiLanguage = Kestrune::languageIndexFromCode (restored.getProperty (uiLanguageProperty).toString());
}
