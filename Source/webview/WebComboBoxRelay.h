#pragma once

#include "WebRelay.h"

namespace kestrune::web
{
// The native end of the page's combo-box state of the same name. The value is 0 … 1: the chosen
// index divided by (number of choices - 1).
class WebComboBoxRelay : public WebRelay
{
public:
    struct Properties
    {
        juce::String name;
        int parameterIndex = -1;
        juce::StringArray choices;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void comboBoxChanged (WebComboBoxRelay&) = 0;
    };

    explicit WebComboBoxRelay (juce::StringRef name);

    // Sets the value (0 … 1) and sends it to the page.
    void setValue (float newValue);
    float getValue() const
    {
        return value;
    }

    // Sets the properties (the choices among them) and sends them to the page.
    void setProperties (const Properties& newProperties);
    const Properties& getProperties() const
    {
        return properties;
    }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    juce::var makePropertiesPayload() const override;
    void handlePageEvent (const juce::String& eventType, std::optional<float> pageValue) override;

    Properties properties;
    juce::ListenerList<Listener> listeners;
};
} // namespace kestrune::web
