/*
 * Builds the JavaScript snippets the browser component injects into the page, and checks which
 * page origins may talk to the native side. Every variable value spliced into a script is written
 * by Json first, as a JSON value or a string literal.
 */
#include "PageBridge.h"

#include "Json.h"

namespace kestrune::web::bridge
{
juce::String makeInitialisationScript (const juce::var& initialisationData)
{
    // Reuses window.__JUCE__ if the page already made one, sets its initialisationData, and adds a
    // postMessage that converts its argument with String() before passing it to the WebKit
    // handler.
    return juce::String ("(function () {\n"
                         "  var juce = window.__JUCE__ = window.__JUCE__ || {};\n"
                         "  juce.initialisationData = ") +
           toJson (initialisationData) +
           ";\n"
           "  juce.postMessage = function (text) {\n"
           "    window.webkit.messageHandlers." +
           pageMessageHandlerName +
           ".postMessage (String (text));\n"
           "  };\n"
           "})();\n";
}

juce::String makeEventDispatchScript (const juce::String& eventId, const juce::String& jsonPayload)
{
    // The payload is already JSON text but is wrapped again as a string literal, so the page's
    // dispatcher receives a string. Nothing happens when the page has no backend or no
    // dispatchNativeEvent function.
    return "(function () {\n"
           "  var backend = window.__JUCE__ && window.__JUCE__.backend;\n"
           "  if (backend && typeof backend.dispatchNativeEvent === 'function')\n"
           "    backend.dispatchNativeEvent (" +
           toJsonStringLiteral (eventId) + ", " + toJsonStringLiteral (jsonPayload) + ");\n})();";
}

bool isAcceptedOrigin (const juce::String& origin, const juce::String& allowedOrigin)
{
    const auto withoutSlash = [] (const juce::String& s)
    { return s.endsWithChar ('/') ? s.dropLastCharacters (1) : s; };
    const auto o = withoutSlash (origin);

    // An empty origin is refused even when allowedOrigin is empty too.
    if (o.isEmpty())
        return false;

    // An empty allowedOrigin leaves the resource-provider origin as the only match.
    return o == resourceProviderOrigin || (allowedOrigin.isNotEmpty() && o == withoutSlash (allowedOrigin));
}
} // namespace kestrune::web::bridge
