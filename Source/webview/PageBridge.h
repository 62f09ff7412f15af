#pragma once

#include <juce_core/juce_core.h>

// The fixed names and scripts shared by the browser component, its backends and the page-side
// bridge (js/juce/*.js). README.md in this folder describes the protocol as a whole.
namespace kestrune::web::bridge
{
// Where the resource provider's files are served, and the origin of pages loaded from there.
inline constexpr const char* resourceProviderRoot = "juce://juce.backend/";
inline constexpr const char* resourceProviderOrigin = "juce://juce.backend";

// The WebKit script message handler through which the page posts its messages.
inline constexpr const char* pageMessageHandlerName = "__juce__";

// Reserved event ids and prefixes.
inline constexpr const char* invokeEventId = "__juce__invoke";
inline constexpr const char* completeEventId = "__juce__complete";
inline constexpr const char* sliderEventPrefix = "__juce__slider";
inline constexpr const char* comboBoxEventPrefix = "__juce__comboBox";

// Keys of the initialisation data.
inline constexpr const char* platformKey = "__juce__platform";
inline constexpr const char* functionsKey = "__juce__functions";
inline constexpr const char* slidersKey = "__juce__sliders";
inline constexpr const char* comboBoxesKey = "__juce__comboBoxes";

// The document-start script that gives the page its initialisation data and its postMessage.
juce::String makeInitialisationScript (const juce::var& initialisationData);

// The script that delivers one event to the page's backend: the event id and the JSON payload are
// passed as string literals.
juce::String makeEventDispatchScript (const juce::String& eventId, const juce::String& jsonPayload);

// Whether a page of this origin may talk to the native side: the resource-provider origin or the
// allowed origin, compared exactly apart from a trailing slash.
bool isAcceptedOrigin (const juce::String& origin, const juce::String& allowedOrigin);
} // namespace kestrune::web::bridge
