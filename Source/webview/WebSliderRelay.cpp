/*
 * Slider form of the relay: its properties message carries the range, skew, step and labelling
 * details. Page events become listener calls for a value change, a drag start or a drag end, and
 * drag events carry no value.
 */
#include "WebSliderRelay.h"

#include "PageBridge.h"

namespace kestrune::web
{
WebSliderRelay::WebSliderRelay (juce::StringRef relayName)
    : WebRelayWith (bridge::sliderEventPrefix, relayName, bridge::slidersKey)
{
}

juce::var WebSliderRelay::makePropertiesPayload() const
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("eventType", "propertiesChanged");
    payload->setProperty ("start", properties.start);
    payload->setProperty ("end", properties.end);
    payload->setProperty ("skew", properties.skew);
    payload->setProperty ("name", properties.name);
    payload->setProperty ("label", properties.label);
    payload->setProperty ("numSteps", properties.numSteps);
    payload->setProperty ("interval", properties.interval);
    payload->setProperty ("parameterIndex", properties.parameterIndex);
    return juce::var (payload);
}

void WebSliderRelay::handlePageEvent (const juce::String& eventType, std::optional<float> pageValue)
{
    if (eventType == "valueChanged")
    {
        if (pageValue.has_value())
        {
            // Unlike the combo box, the page's value is kept unclamped, in the parameter's own
            // units. A valueChanged without a number changes nothing and notifies no one.
            value = *pageValue;
            listeners.call ([this] (Listener& l) { l.sliderValueChanged (*this); });
        }
    }
    else if (eventType == "sliderDragStarted")
        listeners.call ([this] (Listener& l) { l.sliderDragStarted (*this); });
    else if (eventType == "sliderDragEnded")
        listeners.call ([this] (Listener& l) { l.sliderDragEnded (*this); });
}
} // namespace kestrune::web
