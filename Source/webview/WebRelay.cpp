/*
 * Shared plumbing of the relays. buildOptions registers a listener on the relay's event id, and
 * the browser reported by the lifetime listener is where outgoing events go. Incoming payloads
 * pass through receive, which answers an initial-update request with properties then value. Any
 * other event goes to the subclass's handlePageEvent with its value already checked.
 */
#include "WebRelay.h"

#include <cmath>

namespace kestrune::web
{
WebRelay::WebRelay (const juce::String& eventPrefix, juce::StringRef relayName, const juce::String& key)
    : name (relayName)
    , eventId (eventPrefix + name)
    , initialisationKey (key)
{
}

WebRelay::~WebRelay() = default;

WebBrowserOptions WebRelay::buildOptions (const WebBrowserOptions& initialOptions)
{
    // The listener holds only a weak reference, so an event that arrives after the relay is gone
    // is dropped instead of reaching a deleted object.
    juce::WeakReference<WebRelay> self (this);

    return initialOptions
        .withEventListener (eventId,
                            [self] (const juce::var& payload)
                            {
                                if (auto* relay = self.get())
                                    relay->receive (payload);
                            })
        .withInitialisationData (initialisationKey, name)
        .withWebViewLifetimeListener (this);
}

void WebRelay::storeAndSendValue (float newValue)
{
    value = newValue;
    sendValue();
}

void WebRelay::sendProperties()
{
    send (makePropertiesPayload());
}

void WebRelay::sendValue()
{
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("eventType", "valueChanged");
    payload->setProperty ("value", static_cast<double> (value));
    send (juce::var (payload));
}

void WebRelay::webViewConstructed (WebBrowserComponent* newBrowser)
{
    browser = newBrowser;
}

void WebRelay::webViewDestructed (WebBrowserComponent* oldBrowser)
{
    // Only the end of the browser this relay is attached to clears the pointer; the end of any
    // other browser leaves it in place.
    if (browser.getComponent() == oldBrowser)
        browser = nullptr;
}

void WebRelay::send (const juce::var& payload)
{
    // With no browser attached, the payload is dropped, not queued.
    if (auto* b = browser.getComponent())
        b->emitEvent (eventId, payload);
}

void WebRelay::receive (const juce::var& payload)
{
    const auto eventType = payload["eventType"].toString();

    if (eventType == "requestInitialUpdate")
    {
        sendProperties();
        sendValue();
        return;
    }

    std::optional<float> pageValue;
    const auto& v = payload["value"];

    // Only numbers count; anything else from the page (text, null, NaN written as null) is no value.
    if (v.isDouble() || v.isInt() || v.isInt64())
        if (const auto d = static_cast<double> (v); std::isfinite (d))
            pageValue = static_cast<float> (d);

    handlePageEvent (eventType, pageValue);
}
} // namespace kestrune::web
