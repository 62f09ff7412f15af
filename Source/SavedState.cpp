#include "InterfaceLanguage.h"
#include "KestruneAudioProcessor.h"
#include "ShallowXml.h"

#include <cmath>

namespace
{
const juce::Identifier uiLanguageProperty { "uiLanguage" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };

// A saved state is two levels deep and a few kilobytes long; these leave ample room for states written by
// hand or by later versions and keep the framework's reader far from exhausting the stack or the memory.
constexpr int maxStateNesting = 8;
constexpr int maxStateXmlBytes = 1 << 20;

// Whether the framework may be given these bytes: its XML reader gets exactly the text checked here.
bool isStateTextSafe (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return true; // the framework reads nothing from such a block
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return true;
    const int textBytes = std::min (sizeInBytes - 8, length);
    if (textBytes > maxStateXmlBytes)
        return false;
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, textBytes);
    return Kestrune::isShallowXml (text, maxStateNesting);
}

// A number in plain decimal notation that stays finite: anything else (NaN, infinities, text the framework
// would read as 0) is no value at all.
bool isFiniteNumber (const juce::var& value)
{
    if (! value.isString())
        return (value.isDouble() || value.isInt() || value.isInt64()) && std::isfinite (static_cast<double> (value));

    const auto text = value.toString().trim();
    auto p = text.getCharPointer();
    const auto skipDigits = [&p]
    {
        int count = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            ++count;
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    int digits = skipDigits();
    if (*p == '.')
    {
        ++p;
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (skipDigits() == 0)
            return false;
    }
    return *p == 0 && std::isfinite (text.getDoubleValue());
}
} // namespace

void KestruneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (uiLanguageProperty, Kestrune::languageCodeFromIndex (uiLanguage), nullptr);

    // A host may have set a parameter to NaN; the project must not keep it.
    for (auto child : state)
        if (auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString()))
            if (child.hasProperty (valueProperty) && ! isFiniteNumber (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KestruneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isStateTextSafe (data, sizeInBytes))
        return;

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
// they are; so must a child whose value is not a finite number. The parameter tree would give every
// parameter without a child its default, so each such parameter gets a child with its present value.
void KestruneAudioProcessor::keepValuesOfParametersTheStateOmits (juce::ValueTree& restored) const
{
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float presentValue = ranged->convertFrom0to1 (ranged->getValue());

        bool named = false;
        for (auto child : restored)
        {
            if (child.getProperty (idProperty).toString() != ranged->getParameterID())
                continue;
            named = true;
            if (child.hasProperty (valueProperty) && ! isFiniteNumber (child.getProperty (valueProperty)))
                child.setProperty (valueProperty, presentValue, nullptr);
        }
        if (named)
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged->getParameterID(), nullptr);
        child.setProperty (valueProperty, presentValue, nullptr);
        restored.appendChild (child, nullptr);
    }
}
