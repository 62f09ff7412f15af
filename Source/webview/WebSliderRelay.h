#pragma once

#include "WebRelay.h"

namespace kestrune::web
{
class WebSliderRelay;

struct WebSliderRelayProperties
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

class WebSliderRelayListener
{
public:
    virtual ~WebSliderRelayListener() = default;
    virtual void sliderValueChanged (WebSliderRelay&) = 0;
    virtual void sliderDragStarted (WebSliderRelay&) = 0;
    virtual void sliderDragEnded (WebSliderRelay&) = 0;
};

// The native end of the page's slider state of the same name. Values are in the parameter's own
// units; the page works out normalised positions from the properties (range and skew).
class WebSliderRelay : public WebRelayWith<WebSliderRelayProperties, WebSliderRelayListener>
{
public:
    using Properties = WebSliderRelayProperties;
    using Listener = WebSliderRelayListener;

    explicit WebSliderRelay (juce::StringRef name);

private:
    juce::var makePropertiesPayload() const override;
    void handlePageEvent (const juce::String& eventType, std::optional<float> pageValue) override;
};
} // namespace kestrune::web
