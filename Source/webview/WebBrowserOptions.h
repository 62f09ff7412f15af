#pragma once

#include "Transport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::web
{
class WebBrowserComponent;

// Told when a browser component made from options that carry it is created and destroyed.
class WebViewLifetimeListener
{
public:
    virtual ~WebViewLifetimeListener() = default;
    virtual void webViewConstructed (WebBrowserComponent*) = 0;
    virtual void webViewDestructed (WebBrowserComponent*) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (WebViewLifetimeListener)
};

// Something that adds its own settings to a set of options (the relays do).
template <typename OptionsType>
class OptionsBuilder
{
public:
    virtual ~OptionsBuilder() = default;
    virtual OptionsType buildOptions (const OptionsType& initialOptions) = 0;
};

// The options of a WebBrowserComponent (also reachable as WebBrowserComponent::Options). Every
// with… function returns a changed copy.
class WebBrowserOptions
{
public:
    enum class Backend
    {
        defaultBackend,
        ie,
        webview2
    };

    // Settings of the Windows engine; the Linux backend maps those it has an equivalent for.
    class WinWebView2
    {
    public:
        [[nodiscard]] WinWebView2 withUserDataFolder (const juce::File& folder) const;
        [[nodiscard]] WinWebView2 withStatusBarDisabled() const;
        [[nodiscard]] WinWebView2 withBuiltInErrorPageDisabled() const;

        juce::File getUserDataFolder() const
        {
            return userDataFolder;
        }
        bool getIsStatusBarDisabled() const
        {
            return statusBarDisabled;
        }
        bool getIsBuiltInErrorPageDisabled() const
        {
            return builtInErrorPageDisabled;
        }

    private:
        juce::File userDataFolder;
        bool statusBarDisabled = false;
        bool builtInErrorPageDisabled = false;
    };

    using NativeFunctionCompletion = std::function<void (juce::var)>;
    using NativeFunction = std::function<void (const juce::Array<juce::var>&, NativeFunctionCompletion)>;
    using NativeEventListener = std::function<void (juce::var)>;
    using ResourceProvider = std::function<std::optional<Resource> (const juce::String&)>;
    using TransportFactory = std::function<std::unique_ptr<Transport> (const WebBrowserOptions&)>;

    [[nodiscard]] WebBrowserOptions withBackend (Backend newBackend) const;
    [[nodiscard]] WebBrowserOptions withNativeIntegrationEnabled (bool enabled = true) const;
    [[nodiscard]] WebBrowserOptions withKeepPageLoadedWhenBrowserIsHidden() const;
    [[nodiscard]] WebBrowserOptions withUserAgent (const juce::String& userAgent) const;
    [[nodiscard]] WebBrowserOptions withWinWebView2Options (const WinWebView2& newOptions) const;

    // Serves the pages below the resource-provider root. Pages of allowedOrigin (for example a
    // development server) may also talk to the native side.
    [[nodiscard]] WebBrowserOptions withResourceProvider (ResourceProvider provider,
                                                          std::optional<juce::String> allowedOrigin = {}) const;

    // A function the page can call; registering a name again replaces the function.
    [[nodiscard]] WebBrowserOptions withNativeFunction (const juce::Identifier& name, NativeFunction function) const;

    // A listener for the page's events with this id.
    [[nodiscard]] WebBrowserOptions withEventListener (const juce::Identifier& eventId,
                                                       NativeEventListener listener) const;

    // Appends a value to the initialisation data under name; the page finds every value given
    // under a name, in order, in window.__JUCE__.initialisationData[name].
    [[nodiscard]] WebBrowserOptions withInitialisationData (const juce::String& name, const juce::var& value) const;

    // A script run in every page at document start, after the bridge's own.
    [[nodiscard]] WebBrowserOptions withUserScript (const juce::String& script) const;

    [[nodiscard]] WebBrowserOptions withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;

    [[nodiscard]] WebBrowserOptions withOptionsFrom (OptionsBuilder<WebBrowserOptions>& builder) const
    {
        return builder.buildOptions (*this);
    }

    // What shows the page; createDefaultTransport when none is given.
    [[nodiscard]] WebBrowserOptions withTransportFactory (TransportFactory factory) const;

    Backend getBackend() const
    {
        return backend;
    }
    bool getNativeIntegrationsEnabled() const
    {
        return nativeIntegrationEnabled;
    }
    bool keepsPageLoadedWhenBrowserIsHidden() const
    {
        return keepPageLoadedWhenHidden;
    }
    const juce::String& getUserAgent() const
    {
        return userAgent;
    }
    const WinWebView2& getWinWebView2BackendOptions() const
    {
        return winWebView2;
    }
    const ResourceProvider& getResourceProvider() const
    {
        return resourceProvider;
    }
    const juce::String& getAllowedOrigin() const
    {
        return allowedOrigin;
    }
    const std::map<juce::Identifier, NativeFunction>& getNativeFunctions() const
    {
        return nativeFunctions;
    }
    const juce::Array<juce::Identifier>& getNativeFunctionNames() const
    {
        return nativeFunctionNames;
    }
    const std::vector<std::pair<juce::Identifier, NativeEventListener>>& getEventListeners() const
    {
        return eventListeners;
    }
    const juce::NamedValueSet& getInitialisationData() const
    {
        return initialisationData;
    }
    const juce::StringArray& getUserScripts() const
    {
        return userScripts;
    }
    const std::vector<juce::WeakReference<WebViewLifetimeListener>>& getLifetimeListeners() const
    {
        return lifetimeListeners;
    }
    const TransportFactory& getTransportFactory() const
    {
        return transportFactory;
    }

private:
    Backend backend = Backend::defaultBackend;
    bool nativeIntegrationEnabled = false;
    bool keepPageLoadedWhenHidden = false;
    juce::String userAgent;
    WinWebView2 winWebView2;
    ResourceProvider resourceProvider;
    juce::String allowedOrigin;
    std::map<juce::Identifier, NativeFunction> nativeFunctions;
    juce::Array<juce::Identifier> nativeFunctionNames;
    std::vector<std::pair<juce::Identifier, NativeEventListener>> eventListeners;
    juce::NamedValueSet initialisationData;
    juce::StringArray userScripts;
    std::vector<juce::WeakReference<WebViewLifetimeListener>> lifetimeListeners;
    TransportFactory transportFactory;
};
} // namespace kestrune::web
