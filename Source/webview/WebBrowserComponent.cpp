/*
 * Connects a page shown by a Transport to native code. The constructor builds the transport from
 * the options and gives it this component as client plus a document-start script; the transport
 * then calls back with resource requests, page messages, load notices and lost-browser notices.
 * Page messages are parsed as untrusted JSON, checked for origin and routed either to a native
 * function, whose answer goes back through PendingCall and sendCompletion as a completion event,
 * or to the matching event listeners. Visibility changes go to the transport and, unless the
 * options keep the page loaded, swap the page for a blank one while hidden and restore lastUrl
 * when shown again.
 */
#include "WebBrowserComponent.h"

#include "Json.h"
#include "PageBridge.h"
#include "UntrustedJson.h"

#include <atomic>

namespace kestrune::web
{
namespace
{
// Navigated to while hidden, so the real page is unloaded while lastUrl still remembers it.
constexpr const char* unloadedPageUrl = "about:blank";

// Chosen at compile time and handed to the page under the platform key of the initialisation data.
const char* platformName()
{
#if JUCE_LINUX
    return "linux";
#elif JUCE_WINDOWS
    return "windows";
#elif JUCE_MAC
    return "macos";
#else
    return "unknown";
#endif
}
} // namespace

// One call of a native function by the page. It is answered exactly once: by the first call of
// its completion, or with the void value when the function throws or when the last copy of the
// completion is dropped without having been called.
class WebBrowserComponent::PendingCall
{
public:
    PendingCall (WebBrowserComponent& owner, juce::var id)
        : browser (&owner)
        , resultId (std::move (id))
    {
    }

    // The last shared copy going away answers the call with void; if an answer was already sent,
    // complete ignores this.
    ~PendingCall()
    {
        complete ({});
    }

    void complete (juce::var result)
    {
        // exchange lets exactly one caller through even when two threads complete at once; every
        // later call, including the one from the destructor, returns here.
        if (completed.exchange (true))
            return;

        // Captures copies of the weak reference and id rather than this, because a queued delivery
        // may run after this PendingCall is gone; if the component is destroyed first, the weak
        // reference is null and the answer is dropped.
        auto deliver = [target = browser, id = resultId, value = std::move (result)]
        {
            if (auto* b = target.get())
                b->sendCompletion (id, value);
        };

        // sendCompletion uses the transport, so it runs only on the message thread: at once when
        // already there, otherwise queued.
        if (juce::MessageManager::existsAndIsCurrentThread())
            deliver();
        else
            juce::MessageManager::callAsync (std::move (deliver));
    }

private:
    juce::WeakReference<WebBrowserComponent> browser;
    juce::var resultId;
    // Atomic because a native function may call its completion from any thread.
    std::atomic<bool> completed { false };
};

WebBrowserComponent::WebBrowserComponent()
    : WebBrowserComponent (Options {})
{
}

WebBrowserComponent::WebBrowserComponent (const Options& browserOptions)
    : options (browserOptions)
{
    const auto& factory = options.getTransportFactory();
    // A factory in the options takes precedence over the default; either may yield null, which
    // leaves the component without a browser.
    transport = factory != nullptr ? factory (options) : createDefaultTransport (options);

    if (transport != nullptr)
    {
        // The client is set before the script and view, so the transport can report back from the
        // start.
        transport->setClient (this);

        // Bridge bootstrap plus user scripts, handed over before any navigation so that even the
        // first page gets them; an empty script is not set.
        if (const auto script = makeUserScript(); script.isNotEmpty())
            transport->setUserScript (script);

        if (auto* view = transport->getView())
            addAndMakeVisible (view);

        // Gives the transport the current state instead of waiting for the first visibility
        // change.
        transport->setPageVisible (isVisible());
    }

    // Listeners deleted since the options were built appear as null weak references and are
    // skipped.
    for (const auto& listener : options.getLifetimeListeners())
        if (auto* l = listener.get())
            l->webViewConstructed (this);
}

WebBrowserComponent::~WebBrowserComponent()
{
    for (const auto& listener : options.getLifetimeListeners())
        if (auto* l = listener.get())
            l->webViewDestructed (this);

    // Answers still outstanding have no page to go to.
    masterReference.clear();

    if (transport != nullptr)
    {
        // The client is cleared first, so the transport has no client to call while its view is
        // removed and it is destroyed.
        transport->setClient (nullptr);
        removeAllChildren();
        transport.reset();
    }
}

juce::String WebBrowserComponent::getResourceProviderRoot()
{
    return bridge::resourceProviderRoot;
}

void WebBrowserComponent::goToURL (const juce::String& url)
{
    // Kept so visibilityChanged can restore the page; an explicit navigation also cancels any
    // pending restore.
    lastUrl = url;
    pageUnloadedWhileHidden = false;

    if (transport != nullptr)
        transport->navigate (url);
}

void WebBrowserComponent::refresh()
{
    if (transport != nullptr)
        transport->reload();
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (isVisible())
        emitEvent (eventId, payload);
}

void WebBrowserComponent::emitEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    sendEvent (eventId, payload);
}

// Returns false only when the transport refused the event as too large.
bool WebBrowserComponent::sendEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    // With no transport, or with the page swapped for the blank one, the event is dropped but
    // reported as delivered, so sendCompletion does not fall back to its error answer.
    if (transport == nullptr || pageUnloadedWhileHidden)
        return true;

    // The payload is serialised here; the transport's answer tells whether it accepted the size.
    return transport->emitEvent (eventId.toString(), toJson (payload));
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    if (transport == nullptr)
    {
        if (callback != nullptr)
            callback (EvaluationResult { {}, "No browser is available" });

        return;
    }

    // Answers that arrive once the destructor has begun are dropped (see the header).
    transport->evaluate (script,
                         [self = juce::WeakReference<WebBrowserComponent> (this),
                          cb = std::move (callback)] (const EvaluationResult& result)
                         {
                             // The transport may answer after the component is gone, hence the
                             // weak check; a null cb means the caller wanted no result.
                             if (cb != nullptr && self != nullptr)
                                 cb (result);
                         });
}

void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}

void WebBrowserComponent::browserProcessLost()
{
    // The transport knows a crash loop when it sees one and then starts nothing.
    if (transport != nullptr)
        transport->reload();
}

void WebBrowserComponent::resized()
{
    if (transport != nullptr)
        if (auto* view = transport->getView())
            view->setBounds (getLocalBounds());
}

void WebBrowserComponent::visibilityChanged()
{
    if (transport == nullptr)
        return;

    const bool visible = isVisible();
    transport->setPageVisible (visible);

    // Example: hiding navigates to the blank page and sets the flag, a second hide does nothing,
    // and showing navigates back to lastUrl and clears the flag. Unloading needs a page to have
    // been requested and the options not to keep it loaded.
    if (visible && pageUnloadedWhileHidden)
    {
        pageUnloadedWhileHidden = false;
        transport->navigate (lastUrl);
    }
    else if (! visible && ! options.keepsPageLoadedWhenBrowserIsHidden() && lastUrl.isNotEmpty() &&
             ! pageUnloadedWhileHidden)
    {
        transport->navigate (unloadedPageUrl);
        pageUnloadedWhileHidden = true;
    }
}

std::optional<Resource> WebBrowserComponent::transportRequestsResource (const juce::String& path)
{
    const auto& provider = options.getResourceProvider();

    if (provider == nullptr)
        return std::nullopt;

    // A failing provider means no resource (a 404), never a failure of the host.
    try
    {
        // The provider may itself return nullopt, which also means no resource.
        return provider (path);
    }
    catch (...)
    {
        return std::nullopt;
    }
}

void WebBrowserComponent::transportReceivedPageMessage (const juce::String& json, const juce::String& origin)
{
    // Dropped unless native integration is on and bridge::isAcceptedOrigin accepts the origin
    // against the allowed origin from the options.
    if (! options.getNativeIntegrationsEnabled() || ! bridge::isAcceptedOrigin (origin, options.getAllowedOrigin()))
        return;

    const auto parsed = parseUntrustedJson (json);

    // Text that is not JSON, exceeds pageJsonLimits or is not an object is ignored.
    if (! parsed.has_value() || ! parsed->isObject())
        return;

    const auto& message = *parsed;
    const auto& eventId = message["eventId"];

    // A missing, non-string or empty event id drops the message; the payload may be anything, void
    // included.
    if (! eventId.isString() || eventId.toString().isEmpty())
        return;

    handlePageEvent (eventId.toString(), message["payload"]);
}

void WebBrowserComponent::transportFinishedLoading (const juce::String& url)
{
    pageFinishedLoading (url);
}

void WebBrowserComponent::transportLostBrowser()
{
    browserProcessLost();
}

void WebBrowserComponent::handlePageEvent (const juce::String& eventId, const juce::var& payload)
{
    // This id is reserved for native function calls and never reaches the event listeners.
    if (eventId == bridge::invokeEventId)
    {
        invokeNativeFunction (payload);
        return;
    }

    const juce::Identifier id (eventId);
    // A listener may destroy this component; checking after each one stops the loop before it
    // reads freed options.
    juce::WeakReference<WebBrowserComponent> self (this);

    // All listeners registered under the id run in registration order; an exception from one is
    // swallowed so the rest still run.
    for (const auto& [listenerId, listener] : options.getEventListeners())
    {
        if (listenerId != id || listener == nullptr)
            continue;

        try
        {
            listener (payload);
        }
        catch (...)
        {
        }

        if (self == nullptr)
            return;
    }
}

void WebBrowserComponent::invokeNativeFunction (const juce::var& payload)
{
    const auto& resultId = payload["resultId"];

    // Without an id there is no one to answer.
    if (resultId.isVoid() || resultId.isUndefined())
        return;

    // Created before the lookup so every way out, an unknown name included, answers the page
    // through the destructor; shared because the completion may be copied and kept by the
    // function.
    const auto call = std::make_shared<PendingCall> (*this, resultId);
    const auto name = payload["name"].toString();
    const auto& functions = options.getNativeFunctions();
    // An empty name skips the lookup without building an Identifier from an empty string.
    const auto function = name.isNotEmpty() ? functions.find (juce::Identifier (name)) : functions.end();

    if (function == functions.end() || function->second == nullptr)
        return; // answered with the void value as call goes out of scope

    juce::Array<juce::var> arguments;

    // Params that are not an array leave the argument list empty.
    if (const auto* params = payload["params"].getArray())
        arguments = *params;

    try
    {
        // The completion holds a copy of call, so the answer may come later; if the function drops
        // it uncalled, the last copy answers void.
        function->second (arguments, [call] (juce::var result) { call->complete (std::move (result)); });
    }
    catch (...)
    {
        // If the function completed before throwing, this call does nothing because of the
        // completed flag.
        call->complete ({});
    }
}

void WebBrowserComponent::sendCompletion (const juce::var& resultId, const juce::var& result)
{
    // answerVar owns the object from here on; changes through the raw pointer still change what it
    // sends.
    auto* answer = new juce::DynamicObject();
    const juce::var answerVar (answer);
    answer->setProperty ("promiseId", resultId);

    // A void result leaves the field out, so the page sees no result at all.
    if (! result.isVoid())
        answer->setProperty ("result", result);

    // Example: a result refused as too large is sent again with only the promise id and an error;
    // a void result that was refused has nothing smaller to fall back to.
    if (sendEvent (bridge::completeEventId, answerVar) || result.isVoid())
        return;

    // A result too large to reach the page: the call is answered as a failing function is, with no
    // result, and the reason.
    answer->removeProperty ("result");
    answer->setProperty ("error", "The result is too large to send to the page.");
    sendEvent (bridge::completeEventId, answerVar);
}

juce::String WebBrowserComponent::makeUserScript() const
{
    // The bridge script comes first and each user script follows on its own line, so user scripts
    // run after the bridge.
    juce::String script;

    if (options.getNativeIntegrationsEnabled())
    {
        auto* data = new juce::DynamicObject();

        for (const auto& [key, value] : options.getInitialisationData())
            data->setProperty (key, value);

        // Wrapped in an array like every other initialisation value, so the page reads it the same
        // way.
        data->setProperty (bridge::platformKey, juce::Array<juce::var> { platformName() });

        juce::Array<juce::var> functionNames;

        // Taken from the ordered name list rather than the map, so the page sees names in
        // first-registration order.
        for (const auto& name : options.getNativeFunctionNames())
            functionNames.add (name.toString());

        data->setProperty (bridge::functionsKey, functionNames);
        script = bridge::makeInitialisationScript (juce::var (data));
    }

    for (const auto& userScript : options.getUserScripts())
        script << userScript << "\n";

    return script;
}
} // namespace kestrune::web
