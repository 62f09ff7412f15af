#pragma once

#include "Transport.h"
#include "WebBrowserOptions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace kestrune::web
{
// A component that shows a web page and connects it to native code: resources served from
// memory, native functions, events in both directions. What actually shows the page is its
// Transport; without one (no backend) the component shows nothing and sends nothing.
// Everything here runs on the message thread.
//
// The page is not trusted: a message it posts that is not a JSON object within pageJsonLimits
// (UntrustedJson.h: 1 MiB, 64 levels of nesting, 10,000 object members) is dropped unread.
//
// Destruction drops whatever is still pending, without calling it: evaluateJavascript callbacks
// that have not been answered yet are destroyed uncalled, and native-function completions called
// later do nothing. The destructor may run inside the owner's own destructor, when some of the
// owner's members are already gone, so nothing may call back into the owner from there.
class WebBrowserComponent
    : public juce::Component
    , private Transport::Client
{
public:
    using Options = WebBrowserOptions;
    using Resource = web::Resource;
    using NativeFunctionCompletion = Options::NativeFunctionCompletion;
    using NativeFunction = Options::NativeFunction;
    using EvaluationResult = Transport::EvaluationResult;
    using EvaluationCallback = std::function<void (const EvaluationResult&)>;

    WebBrowserComponent();
    explicit WebBrowserComponent (const Options& options);
    ~WebBrowserComponent() override;

    // "juce://juce.backend/": the address below which the resource provider serves its files.
    static juce::String getResourceProviderRoot();

    void goToURL (const juce::String& url);
    void refresh();

    // Sends an event to the page while this component's own visible flag is set; otherwise the
    // event is dropped, never queued.
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    // Sends an event to the page whether or not the component is visible: for state that the page
    // must not miss (relay values, native-function answers).
    void emitEvent (const juce::Identifier& eventId, const juce::var& payload);

    // Runs a script in the page; the callback, if any, is called once on the message thread with
    // its result or an error (a script too large to send, a result too large or too deeply nested
    // to read, a browser that went away). Without a browser the callback receives an error at once.
    // A callback still pending when the component is destroyed is dropped, never called.
    void evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);

    // Whether a backend shows the page.
    bool hasBrowser() const
    {
        return transport != nullptr;
    }

    // Called after a page has finished loading.
    virtual void pageFinishedLoading (const juce::String& url);

    // Called when the browser engine went away; the default reloads the page (a backend that sees
    // its browser crash again and again stops starting it).
    virtual void browserProcessLost();

    void resized() override;
    void visibilityChanged() override;

private:
    class PendingCall;

    std::optional<Resource> transportRequestsResource (const juce::String& path) override;
    void transportReceivedPageMessage (const juce::String& json, const juce::String& origin) override;
    void transportFinishedLoading (const juce::String& url) override;
    void transportLostBrowser() override;

    void handlePageEvent (const juce::String& eventId, const juce::var& payload);
    void invokeNativeFunction (const juce::var& payload);
    void sendCompletion (const juce::var& resultId, const juce::var& result);
    bool sendEvent (const juce::Identifier& eventId, const juce::var& payload);
    juce::String makeUserScript() const;

    Options options;
    std::unique_ptr<Transport> transport;
    juce::String lastUrl;
    bool pageUnloadedWhileHidden = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WebBrowserComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
};
} // namespace kestrune::web
