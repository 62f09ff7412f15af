#include "HelperTransport.h"

#include "../wire/Frame.h"
#include "DataFolder.h"
#include "HelperProcess.h"
#include "HelperView.h"
#include "UntrustedJson.h"

#include <dlfcn.h>

namespace kestrune::web
{
const char* const helperExecutableName = "kestrune-webview-helper";

juce::File findHelperExecutable()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<void*> (&findHelperExecutable), &info) != 0 && info.dli_fname != nullptr &&
        juce::File::isAbsolutePath (info.dli_fname))
        return juce::File (info.dli_fname).getSiblingFile (helperExecutableName);

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (helperExecutableName);
}

static_assert (wire::maxPageMessageSize == pageJsonLimits.maxBytes,
               "the helper drops what the component would refuse anyway");

namespace
{
// The helper's reports: only the JSON of the frame, never the page's data that rides with it.
constexpr JsonLimits reportLimits { wire::maxFrameJsonSize, 8, 64 };

juce::var makeCommand (const char* name, std::initializer_list<std::pair<const char*, juce::var>> properties = {})
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("cmd", name);
    for (const auto& [key, value] : properties)
        object->setProperty (key, value);
    return juce::var (object);
}
} // namespace

// Frames reach the transport through this, one posted call each: the transport clears owner when it
// goes away, and frames of an earlier helper are recognised by their generation.
struct HelperTransport::Inbox
{
    HelperTransport* owner = nullptr;
    int generation = 0;
};

HelperTransport::HelperTransport (HelperTransportSettings settingsToUse)
    : settings (std::move (settingsToUse))
    , view (std::make_unique<HelperView>())
    , inbox (std::make_shared<Inbox>())
{
    inbox->owner = this;

    settings.userDataFolder = resolveBrowserDataFolder (settings.userDataFolder);
    if (settings.helperExecutable == juce::File())
        settings.helperExecutable = findHelperExecutable();

    view->onPageSeenChanged = [this] (bool seen)
    {
        pageSeen = seen;
        send (makeCommand ("visible", { { "visible", seen } }));
        sendSize();
    };
    view->onSizeChanged = [this] { sendSize(); };
    view->onShownAgain = [this] { retryWhenShownAgain(); };
    // Started from a clean stack of its own, not from inside the framework's window changes.
    view->onShowing = [this]
    {
        if (! started)
            triggerAsyncUpdate();
    };
}

HelperTransport::~HelperTransport()
{
    cancelPendingUpdate();
    inbox->owner = nullptr;
    view->onPageSeenChanged = nullptr;
    view->onSizeChanged = nullptr;
    view->onShownAgain = nullptr;
    view->onShowing = nullptr;
    // Un-embedded while the helper, and so its window, still exists; only then is it ended.
    view->releaseEmbedding();
    process.reset();
    // Dropped uncalled: their owner may be half destroyed by now (see Transport::evaluate).
    pendingEvaluations.clear();
}

void HelperTransport::handleAsyncUpdate()
{
    if (started || ! view->isShowing() || view->getPeer() == nullptr)
        return;

    started = true;
    launch();
}

void HelperTransport::launch()
{
    const auto generation = ++inbox->generation;
    std::weak_ptr<Inbox> weakInbox = inbox;

    // A folder that is not this user's alone is not used: the page then keeps nothing on disk.
    dataFolderInUse = preparePrivateFolder (settings.userDataFolder) ? settings.userDataFolder : juce::File();

    std::vector<std::string> arguments { "--parent=" + std::to_string (getpid()) };
    if (dataFolderInUse != juce::File())
        arguments.push_back ("--data=" + dataFolderInUse.getFullPathName().toStdString());
    else
        arguments.emplace_back ("--ephemeral");
    if (! settings.builtInErrorPage)
        arguments.emplace_back ("--no-error-page");
    if (settings.consoleToStdout)
        arguments.emplace_back ("--console");
    if (settings.userAgent.isNotEmpty())
        arguments.push_back ("--user-agent=" + settings.userAgent.toStdString());

    auto deliver = [weakInbox, generation] (std::function<void (HelperTransport&)> action)
    {
        juce::MessageManager::callAsync (
            [weakInbox, generation, action = std::move (action)]
            {
                if (auto target = weakInbox.lock();
                    target != nullptr && target->owner != nullptr && target->generation == generation)
                    action (*target->owner);
            });
    };

    // Frames are handled from a clean stack of their own, in arrival order: handling one may end
    // the helper, and with it the process object that read the frame.
    process = HelperProcess::start (
        settings.helperExecutable.getFullPathName().toStdString(), arguments,
        [deliver] (wire::Frame&& frame)
        { deliver ([frame = std::move (frame)] (HelperTransport& transport) { transport.handleFrame (frame); }); },
        [deliver] { deliver ([] (HelperTransport& transport) { transport.handleHelperEnd(); }); });

    startTime = juce::Time::getMillisecondCounter();

    if (process == nullptr)
    {
        view->setBrowserLost (true);
        return;
    }

    // A window of its own to embed into: nothing of an earlier helper's is left in it.
    const auto window = view->prepareEmbedding();
    view->setBrowserLost (false);

    // A new helper starts blank: give it everything the old one had.
    if (userScript.isNotEmpty())
        send (makeCommand ("userScript", { { "script", userScript } }));
    send (makeCommand ("embed", { { "window", static_cast<double> (window) } }));
    send (makeCommand ("visible", { { "visible", pageSeen } }));
    sendSize();
    if (currentUrl.isNotEmpty())
        send (makeCommand ("navigate", { { "url", currentUrl } }));
}

bool HelperTransport::send (const juce::var& body, const void* data, std::size_t dataSize)
{
    const auto json = juce::JSON::toString (body, true).toStdString();
    if (! wire::fitsInFrame (json.size(), dataSize))
        return false;

    if (process != nullptr)
        process->send (json, data, dataSize);
    return true;
}

// The page is told its size in physical pixels whenever it may have changed, so it fills the view
// whatever the X server's timing of the embedding.
void HelperTransport::sendSize()
{
    const auto size = view->getPhysicalSize();
    if (size.isEmpty())
        return;
    send (makeCommand ("resize", { { "w", size.getWidth() }, { "h", size.getHeight() } }));
}

void HelperTransport::setClient (Client* newClient)
{
    client = newClient;
}

void HelperTransport::setUserScript (const juce::String& script)
{
    userScript = script;
    send (makeCommand ("userScript", { { "script", script } }));
}

void HelperTransport::navigate (const juce::String& url)
{
    currentUrl = url;
    send (makeCommand ("navigate", { { "url", url } }));
}

void HelperTransport::reload()
{
    // Not started yet: the page loads when the helper starts.
    if (! started)
        return;

    if (process != nullptr)
    {
        send (makeCommand ("reload"));
        startTime = juce::Time::getMillisecondCounter();
        return;
    }

    if (quickDeaths < maxQuickDeaths)
        launch();
}

void HelperTransport::evaluate (const juce::String& script, std::function<void (const EvaluationResult&)> onResult)
{
    if (process == nullptr)
    {
        if (onResult)
            onResult ({ {}, "The browser is not running." });
        return;
    }

    const auto id = nextEvaluationId++;
    if (! send (makeCommand ("evaluate", { { "id", id }, { "script", script } })))
    {
        if (onResult)
            onResult ({ {}, "The script is too large to send to the browser." });
        return;
    }
    pendingEvaluations[id] = std::move (onResult);
}

bool HelperTransport::emitEvent (const juce::String& eventId, const juce::String& jsonPayload)
{
    return send (makeCommand ("emit", { { "eventId", eventId }, { "payload", jsonPayload } }));
}

juce::Component* HelperTransport::getView()
{
    return view.get();
}

void HelperTransport::setPageVisible (bool shouldBeVisible)
{
    pageVisible = shouldBeVisible;
    view->setPageWanted (shouldBeVisible);
}

juce::File HelperTransport::getDataFolder() const
{
    return dataFolderInUse;
}

int HelperTransport::getHelperProcessId() const
{
    return process != nullptr ? static_cast<int> (process->getProcessId()) : -1;
}

void HelperTransport::handleFrame (const wire::Frame& frame)
{
    const auto parsed = parseUntrustedJson (std::string_view (frame.json), reportLimits);
    if (! parsed.has_value() || ! parsed->isObject())
        return;

    const auto& body = *parsed;
    const auto& data = frame.data;
    const auto name = body["cmd"].toString();
    const auto text = [&data]
    { return juce::String::fromUTF8 (reinterpret_cast<const char*> (data.data()), static_cast<int> (data.size())); };

    if (name == "resourceRequest")
    {
        handleResourceRequest (body);
    }
    else if (name == "message")
    {
        // Too large to be a message at all: not even turned into a string.
        if (client != nullptr && data.size() <= pageJsonLimits.maxBytes)
            client->transportReceivedPageMessage (text(), body["origin"].toString());
    }
    else if (name == "evaluated")
    {
        const auto found = pendingEvaluations.find (static_cast<juce::int64> (body["id"]));
        if (found == pendingEvaluations.end())
            return;

        auto onResult = std::move (found->second);
        pendingEvaluations.erase (found);

        EvaluationResult result;
        if (body.hasProperty ("error"))
        {
            result.error = body["error"].toString();
        }
        else if (! data.empty())
        {
            // Any JSON value, not only objects and arrays; written by the page, so read with limits.
            auto value =
                parseUntrustedJson (std::string_view (reinterpret_cast<const char*> (data.data()), data.size()));
            if (value.has_value())
                result.value = std::move (*value);
            else
                result.error = "The result is too large or too deeply nested to read.";
        }

        if (onResult)
            onResult (result);
    }
    else if (name == "loadFinished")
    {
        if (client != nullptr)
            client->transportFinishedLoading (body["url"].toString());
    }
    else if (name == "webProcessTerminated")
    {
        handleWebProcessEnd();
    }
}

void HelperTransport::handleResourceRequest (const juce::var& body)
{
    std::optional<Resource> resource;
    if (client != nullptr)
        resource = client->transportRequestsResource (body["path"].toString());

    // A resource too large for the wire is answered as a missing one: every request gets an answer.
    if (! resource.has_value() || ! send (makeCommand ("resource", { { "requestId", body["requestId"] },
                                                                     { "status", 200 },
                                                                     { "mimeType", resource->mimeType } }),
                                          resource->data.data(), resource->data.size()))
        send (makeCommand ("resource", { { "requestId", body["requestId"] }, { "status", 404 } }));
}

void HelperTransport::handleHelperEnd()
{
    // Its window went with it. The embedding forgets a window once the server says it is destroyed;
    // letting go of it is trapped in case that notice has not been read yet.
    endHelper();
    mayRestartAfterLoss();
    view->setBrowserLost (true);

    // The client asks for a reload, which starts a new helper unless this is a crash loop.
    if (client != nullptr)
        client->transportLostBrowser();
}

// The helper lives on with a dead page; the client's reload starts a new web process in it. A web
// process that keeps dying takes the helper with it, so the view says so.
void HelperTransport::handleWebProcessEnd()
{
    if (! mayRestartAfterLoss())
    {
        endHelper();
        view->setBrowserLost (true);
    }

    if (client != nullptr)
        client->transportLostBrowser();
}

bool HelperTransport::mayRestartAfterLoss()
{
    const auto sinceStart = juce::Time::getMillisecondCounter() - startTime;
    quickDeaths = sinceStart < static_cast<juce::uint32> (quickDeathMilliseconds) ? quickDeaths + 1 : 0;
    return quickDeaths < maxQuickDeaths;
}

void HelperTransport::endHelper()
{
    // Let go of its window while it still exists, then end it.
    view->releaseEmbedding();
    process.reset();
    failPendingEvaluations ("The browser stopped.");
}

// Given up, or the helper could not be started: a user who hides and shows the window again asks for
// another try.
void HelperTransport::retryWhenShownAgain()
{
    if (process != nullptr || ! started)
        return;

    quickDeaths = 0;
    launch();
}

void HelperTransport::failPendingEvaluations (const juce::String& error)
{
    auto pending = std::move (pendingEvaluations);
    pendingEvaluations.clear();

    for (auto& [id, onResult] : pending)
        if (onResult)
            onResult ({ {}, error });
}
} // namespace kestrune::web
