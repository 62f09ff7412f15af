/*
 * Builds WebBrowserOptions and its WinWebView2 settings without mutation: each with… method copies
 * the object, changes the copy through the changed helper and returns it, so the original can be
 * reused as a base for other options. Most methods replace a value; the native-function,
 * event-listener, initialisation-data, user-script and lifetime-listener methods append instead,
 * so repeated calls accumulate. Members copy along with the object, and a juce::var array is
 * shared by reference count between copies, which is why withInitialisationData builds a fresh
 * array instead of editing the old one.
 */
#include "WebBrowserOptions.h"

namespace kestrune::web
{
namespace
{
// The change sees only the copy, by reference; original is left as it was.
template <typename Object, typename Change>
Object changed (const Object& original, Change&& change)
{
    auto copy = original;
    change (copy);
    return copy;
}
} // namespace

WebBrowserOptions::WinWebView2 WebBrowserOptions::WinWebView2::withUserDataFolder (const juce::File& folder) const
{
    return changed (*this, [&] (WinWebView2& o) { o.userDataFolder = folder; });
}

WebBrowserOptions::WinWebView2 WebBrowserOptions::WinWebView2::withStatusBarDisabled() const
{
    return changed (*this, [] (WinWebView2& o) { o.statusBarDisabled = true; });
}

WebBrowserOptions::WinWebView2 WebBrowserOptions::WinWebView2::withBuiltInErrorPageDisabled() const
{
    return changed (*this, [] (WinWebView2& o) { o.builtInErrorPageDisabled = true; });
}

WebBrowserOptions WebBrowserOptions::withBackend (Backend newBackend) const
{
    return changed (*this, [&] (WebBrowserOptions& o) { o.backend = newBackend; });
}

WebBrowserOptions WebBrowserOptions::withNativeIntegrationEnabled (bool enabled) const
{
    return changed (*this, [&] (WebBrowserOptions& o) { o.nativeIntegrationEnabled = enabled; });
}

WebBrowserOptions WebBrowserOptions::withKeepPageLoadedWhenBrowserIsHidden() const
{
    return changed (*this, [] (WebBrowserOptions& o) { o.keepPageLoadedWhenHidden = true; });
}

WebBrowserOptions WebBrowserOptions::withUserAgent (const juce::String& newUserAgent) const
{
    return changed (*this, [&] (WebBrowserOptions& o) { o.userAgent = newUserAgent; });
}

WebBrowserOptions WebBrowserOptions::withWinWebView2Options (const WinWebView2& newOptions) const
{
    return changed (*this, [&] (WebBrowserOptions& o) { o.winWebView2 = newOptions; });
}

WebBrowserOptions WebBrowserOptions::withResourceProvider (ResourceProvider provider,
                                                           std::optional<juce::String> origin) const
{
    // Both fields are set together: a call without an origin clears any origin that an earlier
    // call gave.
    return changed (*this,
                    [&] (WebBrowserOptions& o)
                    {
                        o.resourceProvider = std::move (provider);
                        o.allowedOrigin = origin.value_or (juce::String());
                    });
}

WebBrowserOptions WebBrowserOptions::withNativeFunction (const juce::Identifier& name, NativeFunction function) const
{
    return changed (*this,
                    [&] (WebBrowserOptions& o)
                    {
                        // The name list keeps first-registration order without duplicates while
                        // the map entry is simply overwritten, so registering a name again
                        // replaces the function but keeps its place.
                        o.nativeFunctionNames.addIfNotAlreadyThere (name);
                        o.nativeFunctions[name] = std::move (function);
                    });
}

WebBrowserOptions WebBrowserOptions::withEventListener (const juce::Identifier& eventId,
                                                        NativeEventListener listener) const
{
    // Not deduplicated: registering the same id twice makes both listeners run.
    return changed (*this,
                    [&] (WebBrowserOptions& o) { o.eventListeners.emplace_back (eventId, std::move (listener)); });
}

WebBrowserOptions WebBrowserOptions::withInitialisationData (const juce::String& name, const juce::var& value) const
{
    return changed (*this,
                    [&] (WebBrowserOptions& o)
                    {
                        const juce::Identifier key (name);
                        // A new array: the old one may still be shared with other options.
                        juce::Array<juce::var> copy;

                        // Example: calls with ("x", 1) then ("x", 2) give [1, 2]; an existing
                        // value that is not an array is dropped and replaced by a one-element
                        // array.
                        if (const auto* values = o.initialisationData.getVarPointer (key); values != nullptr)
                            if (const auto* array = values->getArray())
                                copy = *array;

                        copy.add (value);
                        o.initialisationData.set (key, juce::var (copy));
                    });
}

WebBrowserOptions WebBrowserOptions::withUserScript (const juce::String& script) const
{
    // Appended, so scripts run in the order they were given.
    return changed (*this, [&] (WebBrowserOptions& o) { o.userScripts.add (script); });
}

WebBrowserOptions WebBrowserOptions::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
{
    // Kept as a weak reference, so a listener destroyed later is skipped rather than called.
    return changed (*this, [&] (WebBrowserOptions& o) { o.lifetimeListeners.emplace_back (listener); });
}

WebBrowserOptions WebBrowserOptions::withTransportFactory (TransportFactory factory) const
{
    return changed (*this, [&] (WebBrowserOptions& o) { o.transportFactory = std::move (factory); });
}
} // namespace kestrune::web
