#pragma once

#include "WebBrowserComponent.h"

namespace kestrune::web
{
// What the slider and combo-box relays share: a name, the event id the page's state of that name
// talks on, the value, and the browser it is connected to. The relay answers the page's request
// for an initial update itself, from the last properties and value the native side gave it.
class WebRelay
    : public OptionsBuilder<WebBrowserOptions>
    , private WebViewLifetimeListener
{
public:
    ~WebRelay() override;

    const juce::String& getName() const
    {
        return name;
    }
    const juce::Identifier& getEventId() const
    {
        return eventId;
    }

    // Registers the relay's event listener, its name in the initialisation data and its link to
    // the browser.
    WebBrowserOptions buildOptions (const WebBrowserOptions& initialOptions) override;

protected:
    WebRelay (const juce::String& eventPrefix, juce::StringRef relayName, const juce::String& initialisationKey);

    // Native side: keep the value and send it to the page.
    void storeAndSendValue (float newValue);
    void sendProperties();

    float value = 0.0f;

    virtual juce::var makePropertiesPayload() const = 0;

    // A page event other than the initial-update request, with the value already read (or
    // absent) for "valueChanged".
    virtual void handlePageEvent (const juce::String& eventType, std::optional<float> pageValue) = 0;

private:
    void webViewConstructed (WebBrowserComponent* browser) override;
    void webViewDestructed (WebBrowserComponent* browser) override;
    void receive (const juce::var& payload);
    void send (const juce::var& payload);
    void sendValue();

    juce::String name;
    juce::Identifier eventId;
    juce::String initialisationKey;
    juce::Component::SafePointer<WebBrowserComponent> browser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebRelay)
    JUCE_DECLARE_NON_COPYABLE (WebRelay)
};

// A relay with its kind's properties and listeners.
template <typename PropertiesType, typename ListenerType>
class WebRelayWith : public WebRelay
{
public:
    // Sets the value and sends it to the page.
    void setValue (float newValue)
    {
        storeAndSendValue (newValue);
    }
    float getValue() const
    {
        return value;
    }

    // Sets the properties and sends them to the page.
    void setProperties (const PropertiesType& newProperties)
    {
        properties = newProperties;
        sendProperties();
    }
    const PropertiesType& getProperties() const
    {
        return properties;
    }

    void addListener (ListenerType* listener)
    {
        listeners.add (listener);
    }
    void removeListener (ListenerType* listener)
    {
        listeners.remove (listener);
    }

protected:
    using WebRelay::WebRelay;

    PropertiesType properties;
    juce::ListenerList<ListenerType> listeners;
};
} // namespace kestrune::web
