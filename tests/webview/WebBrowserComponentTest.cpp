/*
 * Drives WebBrowserComponent through FakeTransport, whose Record collects what the component sends
 * toward the page and exposes the client interface the web view side would call. The Record holds
 * events, navigations, the user script, reloads and visibility. Each test builds a component from
 * Options and then plays the page or backend by calling client methods such as
 * transportRequestsResource, transportReceivedPageMessage and transportLostBrowser. It then checks
 * what reached the record or the test's callbacks. Where answers come from another thread or are
 * deferred, the message loop is pumped with runMessageLoop or runMessageLoopUntil before checking.
 */
#include "FakeTransport.h"
#include "Json.h"

#include <gtest/gtest.h>

using namespace kestrune::web;
using namespace kestrune::web::test;

namespace
{
using Options = WebBrowserComponent::Options;

// Pairs a record with the component that writes into it. Because record is declared first, it is
// constructed before the factory receives it and destroyed only after the component.
struct Browser
{
    FakeTransport::Record record;
    std::unique_ptr<WebBrowserComponent> component;

    explicit Browser (const Options& options)
        : component (
              std::make_unique<WebBrowserComponent> (options.withTransportFactory (FakeTransport::factory (record))))
    {
        // Visibility matters to the tests below: emitEventIfBrowserIsVisible delivers only while
        // visible, and without keep-loaded, hiding unloads the page.
        component->setVisible (true);
    }

    // Calls a native function as the page does and returns the completions that came back.
    std::vector<FakeTransport::Event> invoke (const juce::String& name, juce::Array<juce::var> params, int resultId = 1)
    {
        // Earlier events are cleared so the returned list holds only the completions caused by
        // this call.
        record.events.clear();
        // This is the shape of a native call from the page: the function name, its params, and a
        // resultId that comes back as promiseId.
        record.postFromPage ("__juce__invoke",
                             object ({ { "name", name }, { "params", params }, { "resultId", resultId } }));
        return record.eventsWithId ("__juce__complete");
    }
};

// Makes a native function that ignores its arguments and completes at once with a fixed answer.
Options::NativeFunction answering (juce::var answer)
{
    return [answer] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion complete) { complete (answer); };
}
} // namespace

TEST (WebBrowserComponent, ResourceProviderRootAndExactPaths)
{
    EXPECT_EQ (WebBrowserComponent::getResourceProviderRoot(), "juce://juce.backend/");

    // Collects every path the provider is asked for, to prove the paths reach it unaltered.
    juce::StringArray requested;
    Browser browser (Options().withResourceProvider (
        [&] (const juce::String& path) -> std::optional<Resource>
        {
            requested.add (path);

            if (path == "/" || path == "/index.html")
                return Resource { { std::byte { 'h' }, std::byte { 'i' } }, "text/html; charset=utf-8" };

            // A throwing provider checks that its failure becomes a missing resource instead of
            // escaping into the caller.
            if (path == "/broken")
                throw std::runtime_error ("provider failure");

            return std::nullopt;
        }));

    // The client is the component's side of the transport; calling it plays the web view asking
    // for a resource.
    auto* client = browser.record.client;
    ASSERT_NE (client, nullptr);

    const auto root = client->transportRequestsResource ("/");
    ASSERT_TRUE (root.has_value());
    EXPECT_EQ (root->mimeType, "text/html; charset=utf-8");
    EXPECT_EQ (root->data.size(), 2u);

    // The provider sees every path exactly as requested, and its "no" (or its failure) is a 404.
    for (const auto* path : { "/INDEX.HTML", "index.html", "/index.html?v=2", "/css/", "/broken" })
        EXPECT_FALSE (client->transportRequestsResource (path).has_value()) << path;

    // The list shows no path was lowercased, made absolute or stripped of its query before the
    // provider saw it, and that the throwing path was asked for too.
    EXPECT_EQ (requested,
               juce::StringArray ({ "/", "/INDEX.HTML", "index.html", "/index.html?v=2", "/css/", "/broken" }));

    // With no provider configured, even the root path yields no resource.
    Browser withoutProvider (Options {});
    EXPECT_FALSE (withoutProvider.record.client->transportRequestsResource ("/").has_value());
}

TEST (WebBrowserComponent, UserScriptCarriesInitialisationDataOnlyWithNativeIntegration)
{
    // Two calls with the same initialisation key collect both values into an array in call order,
    // as data["custom"] below shows.
    const auto options = Options()
                             .withNativeFunction ("uiMidi", answering ({}))
                             .withNativeFunction ("getUiLanguage", answering ("en"))
                             .withInitialisationData ("custom", 1)
                             .withInitialisationData ("custom", "two")
                             .withUserScript ("window.mine = 1;");

    Browser integrated (options.withNativeIntegrationEnabled());
    // initialisationDataOf pulls the initialisation object back out of the generated user script.
    const auto data = initialisationDataOf (integrated.record.userScript);
    EXPECT_EQ (data["__juce__functions"], juce::var (juce::Array<juce::var> { "uiMidi", "getUiLanguage" }));
    EXPECT_EQ (data["__juce__platform"], juce::var (juce::Array<juce::var> { "linux" }));
    EXPECT_EQ (data["custom"], juce::var (juce::Array<juce::var> { 1, "two" }));
    // Native integration also adds the bridge code that posts page messages to the native side,
    // while the caller's own script is included either way.
    EXPECT_TRUE (integrated.record.userScript.contains ("window.webkit.messageHandlers.__juce__.postMessage"));
    EXPECT_TRUE (integrated.record.userScript.contains ("window.mine = 1;"));

    Browser plain (options);
    // Without native integration, the same options produce a script that carries no initialisation
    // data.
    EXPECT_FALSE (plain.record.userScript.contains ("initialisationData"));
    EXPECT_TRUE (plain.record.userScript.contains ("window.mine = 1;"));

    // Plain page messages reach nothing without native integration.
    plain.invoke ("getUiLanguage", {});
    // invoke clears events before posting, so an empty list means the plain component answered
    // nothing.
    EXPECT_TRUE (plain.record.events.empty());
}

TEST (WebBrowserComponent, NativeFunctionsAreAnsweredExactlyOnce)
{
    // Holds the completion handed to "later", so the test can answer after invoke has returned.
    Options::NativeFunctionCompletion kept;
    juce::Array<juce::var> received;

    Browser browser (
        Options()
            .withNativeIntegrationEnabled()
            .withNativeFunction ("echo",
                                 [&] (const juce::Array<juce::var>& args, Options::NativeFunctionCompletion complete)
                                 {
                                     received = args;
                                     // An empty argument list completes with void, which is sent
                                     // as a completion without a result property.
                                     complete (args.isEmpty() ? juce::var() : args[0]);
                                 })
            .withNativeFunction ("twice",
                                 [] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion complete)
                                 {
                                     complete ("first");
                                     complete ("second");
                                 })
            .withNativeFunction ("throws", [] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion)
                                 { throw std::runtime_error ("native failure"); })
            .withNativeFunction ("forgets", [] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion) {})
            .withNativeFunction ("later",
                                 [&] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion complete)
                                 { kept = std::move (complete); })
            .withNativeFunction ("fromThread",
                                 [] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion complete)
                                 { std::thread ([complete] { complete ("threaded"); }).detach(); }));

    // Arguments keep their JSON types.
    auto answers = browser.invoke ("echo", { 60, true, 0.8, "text" }, 7);
    ASSERT_EQ (answers.size(), 1u);
    // The resultId given to invoke comes back as promiseId, which pairs the answer with its call.
    EXPECT_EQ (answers[0].payload["promiseId"], juce::var (7));
    EXPECT_EQ (answers[0].payload["result"], juce::var (60));
    ASSERT_EQ (received.size(), 4);
    // Each argument keeps its JSON type: 60 stays int, true stays bool, 0.8 stays double.
    EXPECT_TRUE (received[0].isInt());
    EXPECT_TRUE (received[1].isBool());
    EXPECT_TRUE (received[2].isDouble());
    EXPECT_TRUE (received[3].isString());

    // A void answer carries no result.
    answers = browser.invoke ("echo", {}, 8);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_FALSE (answers[0].payload.hasProperty ("result"));

    struct Case
    {
        const char* name;
        juce::var expectedResult;
    };

    // Each case gives exactly one completion with promiseId 9. "twice" sends only its first
    // answer, and "throws", "forgets" and "unknown" each still get a completion whose result is
    // void.
    for (const auto& c :
         { Case { "twice", "first" }, Case { "throws", {} }, Case { "forgets", {} }, Case { "unknown", {} } })
    {
        answers = browser.invoke (c.name, { 1 }, 9);
        ASSERT_EQ (answers.size(), 1u) << c.name;
        EXPECT_EQ (answers[0].payload["promiseId"], juce::var (9)) << c.name;
        EXPECT_EQ (answers[0].payload["result"], c.expectedResult) << c.name;
    }

    // An answer given later still arrives once; copies of the completion cannot answer again.
    EXPECT_TRUE (browser.invoke ("later", {}, 10).empty());
    // A copy shares the completion's once-only state, so after kept answers "done", copy's "again"
    // is dropped.
    auto copy = kept;
    kept ("done");
    copy ("again");
    // Releasing both copies after the answer adds no further completion, unlike "forgets", whose
    // unused completion produced one.
    kept = nullptr;
    copy = nullptr;
    answers = browser.record.eventsWithId ("__juce__complete");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].payload["result"], juce::var ("done"));

    // An answer from another thread is delivered on the message thread.
    EXPECT_TRUE (browser.invoke ("fromThread", {}, 11).empty());
    // The detached thread answers on its own schedule, so the loop runs until its completion has
    // reached the message thread.
    runMessageLoopUntil ([&] { return ! browser.record.eventsWithId ("__juce__complete").empty(); });

    answers = browser.record.eventsWithId ("__juce__complete");
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].payload["result"], juce::var ("threaded"));

    // An answer after the browser is gone goes nowhere and does no harm.
    browser.invoke ("later", {}, 12);
    browser.component.reset();
    // The component, and with it the transport, is gone, so this answer reaches no record.
    kept ("too late");
    EXPECT_TRUE (browser.record.eventsWithId ("__juce__complete").empty());
}

TEST (WebBrowserComponent, PageMessagesAreAcceptedOnlyFromTrustedOrigins)
{
    int calls = 0;
    const auto options = Options()
                             .withNativeIntegrationEnabled()
                             .withEventListener ("ping", [&] (const juce::var&) { ++calls; })
                             .withResourceProvider ([] (const juce::String&) { return std::optional<Resource>(); },
                                                    juce::String ("http://localhost:5173"));
    Browser browser (options);
    const auto ping = object ({ { "eventId", "ping" }, { "payload", 1 } });

    struct Case
    {
        const char* origin;
        bool accepted;
    };

    // Origins must match exactly, apart from a trailing slash on the resource root. A longer host,
    // another port, another site, the literal null and an empty origin are all refused.
    for (const auto& c : { Case { "juce://juce.backend", true }, Case { "juce://juce.backend/", true },
                           Case { "http://localhost:5173", true }, Case { "juce://juce.backend.evil", false },
                           Case { "http://localhost:5174", false }, Case { "https://example.com", false },
                           Case { "null", false }, Case { "", false } })
    {
        calls = 0;
        browser.record.postFromPage (ping, c.origin);
        EXPECT_EQ (calls, c.accepted ? 1 : 0) << c.origin;
    }

    // Malformed messages are dropped.
    calls = 0;

    // These are sent from a trusted origin, so each is dropped for its form alone. The cases are
    // text that is not JSON, a non-object, a missing eventId, a non-string eventId and an empty
    // eventId.
    for (const auto* text : { "not json", "[1,2]", "{\"payload\":1}", "{\"eventId\":5}", "{\"eventId\":\"\"}" })
        browser.record.client->transportReceivedPageMessage (text, "juce://juce.backend");

    EXPECT_EQ (calls, 0);
}

TEST (WebBrowserComponent, EventsWhileHiddenAreDroppedNotQueued)
{
    // Keep-loaded stops hiding from unloading the page, so only the visibility check in
    // emitEventIfBrowserIsVisible is under test.
    Browser browser (Options().withKeepPageLoadedWhenBrowserIsHidden());
    auto& events = browser.record.events;

    browser.component->emitEventIfBrowserIsVisible ("scopeUpdate", juce::Array<juce::var> { 0.5, -1.0 });
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].id, "scopeUpdate");
    EXPECT_EQ (events[0].payload, juce::var (juce::Array<juce::var> { 0.5, -1.0 }));

    browser.component->setVisible (false);
    // The record mirrors the page's visibility as the component reports it.
    EXPECT_FALSE (browser.record.pageVisible);
    browser.component->emitEventIfBrowserIsVisible ("scopeUpdate", juce::Array<juce::var> { 0.1 });
    browser.component->setVisible (true);
    EXPECT_TRUE (browser.record.pageVisible);
    // The event emitted while hidden was not queued: showing the page again delivers nothing, so
    // the count stays at one.
    EXPECT_EQ (events.size(), 1u);

    browser.component->emitEventIfBrowserIsVisible ("drawbarSpectrumUpdate", object ({ { "sounding", false } }));
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].id, "drawbarSpectrumUpdate");

    // With the page kept loaded, hiding never navigates.
    EXPECT_TRUE (browser.record.navigations.isEmpty());
}

TEST (WebBrowserComponent, HidingUnloadsThePageUnlessKeptLoaded)
{
    // Without keep-loaded, hiding navigates to about:blank and showing again returns to the last
    // URL. An event emitted while hidden is not sent.
    Browser browser (Options {});
    browser.component->goToURL (WebBrowserComponent::getResourceProviderRoot());
    browser.component->setVisible (false);
    browser.component->emitEvent ("state", 1);
    browser.component->setVisible (true);

    EXPECT_EQ (browser.record.navigations,
               juce::StringArray ({ "juce://juce.backend/", "about:blank", "juce://juce.backend/" }));
    EXPECT_TRUE (browser.record.events.empty());
}

TEST (WebBrowserComponent, EvaluationResultsAreHandedBackOnceAndDroppedAtDestruction)
{
    Browser browser (Options {});
    std::vector<WebBrowserComponent::EvaluationResult> results;
    // One valid and one broken script; each result arrives later through the message loop, once.
    for (const auto* script : { "6 * 7", "6 *" })
        browser.component->evaluateJavascript (script, [&] (const WebBrowserComponent::EvaluationResult& r)
                                               { results.push_back (r); });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return results.size() == 2; }));
    EXPECT_TRUE (results[0].succeeded());
    EXPECT_EQ (static_cast<int> (results[0].value), 42);
    // A failing script gives a result that did not succeed and whose value is void.
    EXPECT_FALSE (results[1].succeeded());
    EXPECT_TRUE (results[1].value.isVoid());

    // The transport answers what is pending as it goes, but the component is being destroyed by
    // then, perhaps inside its owner's destructor: the callback must not run.
    bool calledAfterDestruction = false;
    // This evaluation is still pending when the component is reset, so its callback must be
    // discarded rather than run.
    browser.component->evaluateJavascript ("1", [&] (const WebBrowserComponent::EvaluationResult&)
                                           { calledAfterDestruction = true; });
    browser.component.reset();
    // destroyed shows that the transport itself was torn down along with the component.
    EXPECT_TRUE (browser.record.destroyed);
    // Running the loop afterwards gives any queued answer the chance to arrive, and none may.
    runMessageLoop (10);
    EXPECT_FALSE (calledAfterDestruction);
    EXPECT_EQ (results.size(), 2u);
}

TEST (WebBrowserComponent, BrowserLossAndNoBackend)
{
    Browser browser (Options {});

    // A lost browser is reloaded each time, also when lost again at once: telling a crash loop
    // from a user's second try is the backend's job.
    browser.record.client->transportLostBrowser();
    browser.record.client->transportLostBrowser();
    // Each loss triggers its own reload, with no suppression of a repeat.
    EXPECT_EQ (browser.record.reloads, 2);

    // Without a backend the component shows nothing, sends nothing and reports the failure.
    WebBrowserComponent none (Options().withTransportFactory ([] (const Options&) { return nullptr; }));
    EXPECT_FALSE (none.hasBrowser());
    juce::String error;
    // Even without a browser the callback is called, carrying a non-empty error.
    none.evaluateJavascript ("1", [&] (const WebBrowserComponent::EvaluationResult& r) { error = r.error; });
    EXPECT_TRUE (error.isNotEmpty());
    // These calls only need to return with no backend present; there is nothing to check them
    // against.
    none.emitEvent ("x", 1);
    none.goToURL ("juce://juce.backend/");
}

TEST (WebBrowserComponent, HostilePageMessagesAreDroppedWithoutEffect)
{
    int pings = 0, calls = 0;
    Browser browser (
        Options()
            .withNativeIntegrationEnabled()
            .withEventListener ("ping", [&] (const juce::var&) { ++pings; })
            .withNativeFunction ("f",
                                 [&] (const juce::Array<juce::var>&, Options::NativeFunctionCompletion done)
                                 {
                                     ++calls;
                                     done ({});
                                 }));

    // ping wraps a raw payload into an event message and invoke wraps raw params into a call of f,
    // so each case below varies only the inner JSON.
    const auto repeated = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };
    const auto ping = [] (const juce::String& payload) { return R"({"eventId":"ping","payload":)" + payload + "}"; };
    const auto invoke = [] (const juce::String& params)
    { return R"({"eventId":"__juce__invoke","payload":{"name":"f","resultId":1,"params":)" + params + "}}"; };

    struct Case
    {
        const char* what;
        juce::String message;
    };

    // The first two ended the process with a stack overflow in the framework's JSON reader.
    for (const auto& c :
         { Case { "arrays nested 100,000 deep", ping (repeated ("[", 100000) + repeated ("]", 100000)) },
           Case { "objects nested 100,000 deep",
                  invoke (repeated (R"({"a":)", 100000) + "0" + repeated ("}", 100000)) },
           Case { "nesting one level too deep", ping (repeated ("[", 64) + repeated ("]", 64)) },
           Case { "a string over 1 MiB", ping ("\"" + repeated ("x", 1100000) + "\"") },
           Case { "20,000 distinct keys", ping ("{" +
                                                [&]
                                                {
                                                    juce::StringArray members;
                                                    for (int i = 0; i < 20000; ++i)
                                                        members.add ("\"key" + juce::String (i) + "\":0");
                                                    return members.joinIntoString (",");
                                                }() +
                                                "}") },
           Case { "single-quoted names", "{'eventId':'ping','payload':1}" },
           Case { "text after the object", ping ("1") + "]]]" },
           Case { "an unterminated string", R"({"eventId":"ping","payload":"abc)" } })
    {
        // The sender is trusted, so any drop comes from parsing alone. Neither the listener nor f
        // may run, and no event may be sent back.
        browser.record.client->transportReceivedPageMessage (c.message, "juce://juce.backend");
        EXPECT_EQ (pings + calls, 0) << c.what;
        EXPECT_TRUE (browser.record.events.empty()) << c.what;
    }

    // Messages within the limits, however odd, still arrive.
    browser.record.client->transportReceivedPageMessage (ping (repeated ("[", 63) + repeated ("]", 63)),
                                                         "juce://juce.backend");
    browser.record.client->transportReceivedPageMessage (ping (R"("\ud83c\udfb9 \u00e9")"), "juce://juce.backend");
    // A number too long for int64 and one that overflows a double are still valid JSON, so f is
    // called once.
    browser.record.client->transportReceivedPageMessage (invoke ("[123456789012345678901234567890, -1e400]"),
                                                         "juce://juce.backend");
    // Two pings got through: the 63-deep arrays and the escaped string.
    EXPECT_EQ (pings, 2);
    EXPECT_EQ (calls, 1);
}

TEST (WebBrowserComponent, AResultTooLargeToSendIsAnsweredWithAnError)
{
    Browser browser (Options().withNativeIntegrationEnabled().withNativeFunction (
        "big", [] (const juce::Array<juce::var>& args, Options::NativeFunctionCompletion done)
        { done (juce::String::repeatedString ("x", static_cast<int> (args[0]))); }));
    // Lowers the size the fake transport accepts, so the oversize path is reached with a
    // 5000-character result instead of megabytes.
    browser.record.maxEventPayloadSize = 1000;

    auto answers = browser.invoke ("big", { 10 }, 1);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].payload["result"].toString(), "xxxxxxxxxx");

    // 5000 characters exceed the 1000 cap, so the completion keeps its promiseId and carries an
    // error in place of a result.
    answers = browser.invoke ("big", { 5000 }, 2);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].payload["promiseId"], juce::var (2));
    EXPECT_FALSE (answers[0].payload.hasProperty ("result"));
    EXPECT_TRUE (answers[0].payload["error"].toString().isNotEmpty());
}

TEST (WebBrowserComponent, TransportFactorySeesTheOptions)
{
    // The folder is only compared after passing through the options, so it need not exist.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kestrune_WebView");
    std::optional<Options> seen;
    FakeTransport::Record record;

    WebBrowserComponent browser (Options()
                                     .withBackend (Options::Backend::webview2)
                                     .withWinWebView2Options (Options::WinWebView2()
                                                                  .withUserDataFolder (folder)
                                                                  .withStatusBarDisabled()
                                                                  .withBuiltInErrorPageDisabled())
                                     .withTransportFactory (
                                         [&] (const Options& o)
                                         {
                                             // The factory runs during construction, so seen is
                                             // already set when the constructor returns.
                                             seen = o;
                                             return std::make_unique<FakeTransport> (record);
                                         }));

    ASSERT_TRUE (seen.has_value());
    EXPECT_EQ (seen->getBackend(), Options::Backend::webview2);
    EXPECT_EQ (seen->getWinWebView2BackendOptions().getUserDataFolder(), folder);
    EXPECT_TRUE (seen->getWinWebView2BackendOptions().getIsStatusBarDisabled());
    EXPECT_TRUE (seen->getWinWebView2BackendOptions().getIsBuiltInErrorPageDisabled());
    // Keep-loaded stays off unless withKeepPageLoadedWhenBrowserIsHidden is called.
    EXPECT_FALSE (seen->keepsPageLoadedWhenBrowserIsHidden());

    // Options are values: building on a copy leaves the original untouched.
    const auto base = Options().withInitialisationData ("k", 1);
    // withInitialisationData returns a new Options, so base still holds only 1 while extended
    // holds 1 and then 2.
    const auto extended = base.withInitialisationData ("k", 2);
    EXPECT_EQ (base.getInitialisationData()["k"], juce::var (juce::Array<juce::var> { 1 }));
    EXPECT_EQ (extended.getInitialisationData()["k"], juce::var (juce::Array<juce::var> { 1, 2 }));

    // The component is still alive at this point, so its transport must not have been destroyed.
    EXPECT_FALSE (record.destroyed);
}
