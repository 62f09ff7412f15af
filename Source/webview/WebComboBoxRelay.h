#pragma once

#include "WebRelay.h"

namespace kestrune::web
{
class WebComboBoxRelay;

struct WebComboBoxRelayProperties
{
    juce::String name;
    int parameterIndex = -1;
    juce::StringArray choices;
};

class WebComboBoxRelayListener
{
public:
    virtual ~WebComboBoxRelayListener() = default;
    virtual void comboBoxChanged (WebComboBoxRelay&) = 0;
};

// The native end of the page's combo-box state of the same name. The value is 0 … 1: the chosen
// index divided by (number of choices - 1).
class WebComboBoxRelay : public WebRelayWith<WebComboBoxRelayProperties, WebComboBoxRelayListener>
{
public:
    using Properties = WebComboBoxRelayProperties;
    using Listener = WebComboBoxRelayListener;

    explicit WebComboBoxRelay (juce::StringRef name);

private:
    juce::var makePropertiesPayload() const override;
    void handlePageEvent (const juce::String& eventType, std::optional<float> pageValue) override;
};
} // namespace kestrune::web
