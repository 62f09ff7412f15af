/*
 * Native end of a combo-box relay: it builds the properties message for the page (name, parameter
 * index, choices as a plain array) and turns the page's valueChanged events into a stored value
 * and a call to every listener.
 */
#include "WebComboBoxRelay.h"

#include "PageBridge.h"

namespace kestrune::web
{
WebComboBoxRelay::WebComboBoxRelay (juce::StringRef relayName)
    : WebRelayWith (bridge::comboBoxEventPrefix, relayName, bridge::comboBoxesKey)
{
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
        // A page value outside 0 … 1 is clamped (1.4 becomes 1.0). A valueChanged without a number
        // is ignored.
        value = juce::jlimit (0.0f, 1.0f, *pageValue);
        listeners.call ([this] (Listener& l) { l.comboBoxChanged (*this); });
    }
}
} // namespace kestrune::web
