#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::web
{
class WebBrowserOptions; // WebBrowserComponent::Options, declared in WebBrowserComponent.h

// One file served to the page: its bytes and MIME type.
struct Resource
{
    std::vector<std::byte> data;
    juce::String mimeType;
};

// The seam between WebBrowserComponent and whatever actually shows the page: the helper process
// on Linux, a fake in tests. Every call in both directions happens on the message thread.
class Transport
{
public:
    // What the transport asks of, and reports to, its browser component.
    class Client
    {
    public:
        virtual ~Client() = default;

        // A request of the page for a path below the resource-provider root ("/" for the root).
        virtual std::optional<Resource> transportRequestsResource (const juce::String& path) = 0;

        // A message posted by the page: one JSON text, and the origin of the frame that sent it.
        virtual void transportReceivedPageMessage (const juce::String& json, const juce::String& origin) = 0;

        // The page at url has finished loading.
        virtual void transportFinishedLoading (const juce::String& url) = 0;

        // The browser engine's web process (or the helper itself) went away.
        virtual void transportLostBrowser() = 0;
    };

    // The result of evaluating a script: a value converted from JSON, or an error text.
    struct EvaluationResult
    {
        juce::var value;
        juce::String error;
        bool succeeded() const
        {
            return error.isEmpty();
        }
    };

    virtual ~Transport() = default;

    virtual void setClient (Client* newClient) = 0;

    // A script run in every page before its own scripts, at document start.
    virtual void setUserScript (const juce::String& script) = 0;

    virtual void navigate (const juce::String& url) = 0;
    virtual void reload() = 0;

    // Runs a script in the page. onResult is called exactly once, on the message thread: with the
    // result, or with an error (also when the script is too large to send, or the browser goes
    // away) - unless the transport is destroyed first, which drops what is still pending.
    virtual void evaluate (const juce::String& script, std::function<void (const EvaluationResult&)> onResult) = 0;

    // Delivers an event to the page backend: the id and the JSON payload travel as data. Returns
    // false when the event can never be delivered because it is too large for the transport.
    virtual bool emitEvent (const juce::String& eventId, const juce::String& jsonPayload) = 0;

    // The component that shows the page, if the transport has one; the browser component adds it
    // as its child and keeps it at its own size. A fake transport has none.
    virtual juce::Component* getView() = 0;

    virtual void setPageVisible (bool shouldBeVisible) = 0;
};

// The platform's transport for a browser component made from these options (user-data folder,
// error page, user agent). Defined by the platform backend; may return nullptr when no browser can
// be started, and the component then shows nothing.
std::unique_ptr<Transport> createDefaultTransport (const WebBrowserOptions& options);
} // namespace kestrune::web
