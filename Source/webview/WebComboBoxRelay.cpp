#include "WebComboBoxRelay.h"

#include "PageBridge.h"

namespace kestrune::web
{
WebComboBoxRelay::WebComboBoxRelay (juce::StringRef relayName)
    : WebRelay (bridge::comboBoxEventPrefix, relayName, bridge::comboBoxesKey)
{
}

void WebComboBoxRelay::setValue (float newValue)
{
    storeAndSendValue (newValue);
}

void WebComboBoxRelay::setProperties (const Properties& newProperties)
{
    properties = newProperties;
    sendProperties();
}

void WebComboBoxRelay::addListener (Listener* listener)
{
    listeners.add (listener);
}

void WebComboBoxRelay::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::var WebComboBoxRelay::makePropertiesPayload() const
{
    juce::Array<juce::var> choices;

    for (const auto& choice : properties.choices)
        choices.add (choice);

    auto* payload = new juce::DynamicObject();
    payload->setProperty ("eventType", "propertiesChanged");
    payload->setProperty ("name", properties.name);
    payload->setProperty ("parameterIndex", properties.parameterIndex);
    payload->setProperty ("choices", choices);
    return juce::var (payload);
}

void WebComboBoxRelay::handlePageEvent (const juce::String& eventType, std::optional<float> pageValue)
{
    if (eventType == "valueChanged" && pageValue.has_value())
    {
        value = juce::jlimit (0.0f, 1.0f, *pageValue);
        listeners.call ([this] (Listener& l) { l.comboBoxChanged (*this); });
    }
}
} // namespace kestrune::web
