#include "InterfaceLanguage.h"
#include "KestruneAudioProcessor.h"

namespace
{
const juce::Identifier uiLanguageProperty { "uiLanguage" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };
} // namespace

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
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    keepValuesOfParametersTheStateOmits (restored);
    parameters.replaceState (restored);

    if (restored.hasProperty (uiLanguageProperty))
        uiLanguage = Kestrune::languageIndexFromCode (restored.getProperty (uiLanguageProperty).toString());
}

// A state that names only some parameters (an older or hand-written one) must leave the others where
// they are. The parameter tree would otherwise give every parameter without a child its default, so
// each missing child is added with the parameter's present value.
void KestruneAudioProcessor::keepValuesOfParametersTheStateOmits (juce::ValueTree& restored) const
{
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || restored.getChildWithProperty (idProperty, ranged->getParameterID()).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged->getParameterID(), nullptr);
        child.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        restored.appendChild (child, nullptr);
    }
}
