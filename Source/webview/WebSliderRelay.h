#pragma once

#include "WebRelay.h"

namespace kestrune::web
{
// The native end of the page's slider state of the same name. Values are in the parameter's own
// units; the page works out normalised positions from the properties (range and skew).
class WebSliderRelay : public WebRelay
{
public:
    struct Properties
    {
        double start = 0.0;
        double end = 1.0;
        double skew = 1.0;
        juce::String name;
        juce::String label;
        int numSteps = 100;
        double interval = 0.0;
        int parameterIndex = -1;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sliderValueChanged (WebSliderRelay&) = 0;
        virtual void sliderDragStarted (WebSliderRelay&) = 0;
        virtual void sliderDragEnded (WebSliderRelay&) = 0;
    };

    explicit WebSliderRelay (juce::StringRef name);

    // Sets the value and sends it to the page.
    void setValue (float newValue);
    float getValue() const
    {
        return value;
    }

    // Sets the properties and sends them to the page.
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
