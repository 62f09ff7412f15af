// The browser component on the real Linux backend: relays, attachments and native functions
// through the helper process and WebKit.

#include "E2eSupport.h"
#include "WebBrowserComponent.h"
#include "WebParameterAttachments.h"
#include "WebSliderRelay.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrune::web;
using namespace kestrune::web::testing;

namespace
{
// Records each gesture start and end as "begin" or "end", so a test can check that a drag from the
// page is wrapped in one gesture; value changes are ignored.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        gestures.add (starting ? "begin" : "end");
    }
    juce::StringArray gestures;
};

// Each test gets a browser serving the test page, with the gain relay, a native "echo" function
// and five event listeners whose events are kept in arrival order.
class ComponentE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The listener is added before the attachment exists and removed only after the browser is
        // gone, so every gesture the page causes is logged.
        gain.addListener (&gestureLog);

        // The root path "/" is served as "/component.html"; any other path goes to
        // testPageResource unchanged.
        auto options =
            WebBrowserComponent::Options()
                .withNativeIntegrationEnabled()
                .withKeepPageLoadedWhenBrowserIsHidden()
                .withResourceProvider ([] (const juce::String& path)
                                       { return testPageResource (path == "/" ? "/component.html" : path); })
                .withOptionsFrom (gainRelay)
                .withNativeFunction ("echo",
                                     [this] (const juce::Array<juce::var>& args,
                                             WebBrowserComponent::Options::NativeFunctionCompletion done)
                                     {
                                         echoArguments = args;
                                         // Answers with the second argument: for [1, "two",
                                         // {"three": 3}] the page gets "echo: two".
                                         done ("echo: " + args[1].toString());
                                     })
                .withWinWebView2Options (
                    WebBrowserComponent::Options::WinWebView2()
                        .withUserDataFolder (
                            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("component-data"))
                        .withBuiltInErrorPageDisabled());
        // Each listener appends (eventId, payload) to pageEvents; eventId points at a string
        // literal, so capturing the pointer by value stays valid.
        for (const auto* eventId : { "componentPageReady", "gainOnPage", "echoAnswered", "hostile", "afterHostile" })
            options = options.withEventListener (eventId,
                                                 [this, eventId] (juce::var payload) {
                                                     pageEvents.push_back ({ eventId, payload });
                                                 });

        // Order matters: the browser comes from the finished options, the attachment then ties
        // gain to the relay the browser already took its options from, and the page is loaded once
        // the window shows the browser.
        browser = std::make_unique<WebBrowserComponent> (options);
        attachment = std::make_unique<WebSliderParameterAttachment> (gain, gainRelay);
        window = std::make_unique<TestWindow> (*browser);
        browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    }

    void TearDown() override
    {
        // Torn down in reverse: the window holds the browser, and the attachment holds the relay
        // and the parameter.
        window.reset();
        attachment.reset();
        browser.reset();
        gain.removeListener (&gestureLog);
    }

    // Runs a script in the page and waits for its one answer.
    WebBrowserComponent::EvaluationResult evaluate (const juce::String& script)
    {
        // Every answer is kept, and pumpFor (0) after the first gives a second one the chance to
        // arrive, so EXPECT_LE catches an evaluation answered twice; with no answer at all an
        // error result with a void value is returned.
        std::vector<WebBrowserComponent::EvaluationResult> results;
        browser->evaluateJavascript (script, [&] (const WebBrowserComponent::EvaluationResult& result)
                                     { results.push_back (result); });
        EXPECT_TRUE (pumpUntil ([&] { return ! results.empty(); })) << script.substring (0, 80);
        pumpFor (0);
        EXPECT_LE (results.size(), 1u);
        return results.empty() ? WebBrowserComponent::EvaluationResult { {}, "no answer" } : results.front();
    }

    // Searches from the newest event; the pointer is into pageEvents and goes stale once the
    // vector grows, so it is read at once.
    const PageEvent* last (const juce::String& eventId) const
    {
        for (auto it = pageEvents.rbegin(); it != pageEvents.rend(); ++it)
            if (it->eventId == eventId)
                return &*it;
        return nullptr;
    }

    size_t count (const juce::String& eventId) const
    {
        return static_cast<size_t> (std::count_if (pageEvents.begin(), pageEvents.end(),
                                                   [&] (const PageEvent& e) { return e.eventId == eventId; }));
    }

    // A payload within 1e-6 of the expected value counts, since the page sends a double.
    bool waitForGainOnPage (double expected)
    {
        return pumpUntil (
            [&]
            {
                const auto* event = last ("gainOnPage");
                return event != nullptr && std::abs (static_cast<double> (event->payload["value"]) - expected) < 1.0e-6;
            });
    }

    // Range 0 to 10 in steps of 0.5, default 2: convertTo0to1 (7.5f) is 0.75, and the page's
    // normalised 0.25 becomes 2.5, which lies on a step.
    juce::AudioParameterFloat gain { juce::ParameterID { "gain", 1 }, "Gain",
                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 2.0f };
    GestureLog gestureLog;
    WebSliderRelay gainRelay { "gain" };
    std::unique_ptr<WebBrowserComponent> browser;
    std::unique_ptr<WebSliderParameterAttachment> attachment;
    std::unique_ptr<TestWindow> window;
    std::vector<PageEvent> pageEvents;
    juce::Array<juce::var> echoArguments;
};
} // namespace

TEST_F (ComponentE2e, ARelayMovesTheParameterAndTheParameterMovesThePage)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));
    // The first element of the page's "platform" array names the backend.
    EXPECT_EQ (last ("componentPageReady")->payload["platform"][0].toString(), "linux");

    // The initial update reaches the page in the parameter's own units.
    ASSERT_TRUE (waitForGainOnPage (2.0));

    // The host changes the parameter: the page follows.
    gain.setValueNotifyingHost (gain.convertTo0to1 (7.5f));
    ASSERT_TRUE (waitForGainOnPage (7.5));

    // The page drags the slider: the parameter follows, inside one gesture.
    browser->emitEventIfBrowserIsVisible ("moveGain", juce::JSON::parse (R"({"normalised": 0.25})"));
    // Two entries mean both the gesture's start and its end have arrived.
    ASSERT_TRUE (pumpUntil ([&] { return gestureLog.gestures.size() == 2; }));
    EXPECT_FLOAT_EQ (gain.get(), 2.5f);
    EXPECT_EQ (gestureLog.gestures.joinIntoString (","), "begin,end");
}

TEST_F (ComponentE2e, ANativeFunctionAnswersThePage)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    // The three arguments reach the native function as a three-element array, the object among
    // them still an object.
    browser->emitEventIfBrowserIsVisible ("callEcho", juce::JSON::parse (R"({"args": [1, "two", {"three": 3}]})"));
    ASSERT_TRUE (pumpUntil ([&] { return count ("echoAnswered") == 1; }));
    EXPECT_EQ (last ("echoAnswered")->payload["result"].toString(), "echo: two");
    ASSERT_EQ (echoArguments.size(), 3);
    EXPECT_EQ (static_cast<int> (echoArguments[0]), 1);
    EXPECT_EQ (static_cast<int> (echoArguments[2]["three"]), 3);
}

TEST_F (ComponentE2e, HostilePageMessagesNeitherCrashTheHostNorHaveAnEffect)
{
    // The page must be ready before it is asked to post anything.
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    // Each is posted by the page itself, as any page could; the first two used to end this process.
    const auto posted = evaluate (R"js(
        (() => {
          const post = (payload) => window.__JUCE__.postMessage ('{"eventId":"hostile","payload":' + payload + '}');
          post ("[".repeat (100000) + "]".repeat (100000));
          post ('{"a":'.repeat (100000) + "0" + "}".repeat (100000));
          post ("[".repeat (64) + "]".repeat (64));
          post ('"' + "x".repeat (20 * 1024 * 1024) + '"');
          post ("{" + Array.from ({ length: 20000 }, (_, i) => '"k' + i + '":0').join (",") + "}");
          post ("{'single':'quotes'}");
          window.__JUCE__.postMessage (JSON.stringify ({ eventId: "afterHostile", payload: 1 }));
          return "posted";
        }) ()
    )js");
    ASSERT_TRUE (posted.succeeded()) << posted.error;

    // afterHostile is posted last and is waited for as the marker that the earlier posts have had
    // their turn; the test then expects none of them to have reached the "hostile" listener.
    ASSERT_TRUE (pumpUntil ([&] { return count ("afterHostile") == 1; }));
    EXPECT_EQ (count ("hostile"), 0u);

    // The page still works.
    gain.setValueNotifyingHost (gain.convertTo0to1 (4.0f));
    // A value from the host still reaches the page after the hostile messages.
    EXPECT_TRUE (waitForGainOnPage (4.0));
}

TEST_F (ComponentE2e, EveryEvaluationIsAnsweredOnceAndResultsAreReadWithLimits)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    // A plain expression comes back as its value: 6 * 7 gives 42.
    const auto product = evaluate ("6 * 7");
    ASSERT_TRUE (product.succeeded()) << product.error;
    EXPECT_EQ (static_cast<int> (product.value), 42);
    EXPECT_EQ (evaluate ("document.title").value.toString(), "browser component test page");
    // A syntax error is answered as a failure, not left unanswered.
    EXPECT_FALSE (evaluate ("6 *").succeeded());

    // Too large to send: it used to be dropped and never answered.
    EXPECT_FALSE (evaluate ("'" + juce::String::repeatedString ("x", 17 << 20) + "'.length").succeeded());

    // Results too large or too deeply nested to read are errors, not crashes.
    for (const auto* script : { "'x'.repeat (2 * 1024 * 1024)", "JSON.parse ('['.repeat (1000) + ']'.repeat (1000))",
                                "JSON.parse ('['.repeat (100000) + ']'.repeat (100000))" })
    {
        // The three scripts return a 2 MiB string, arrays nested 1000 deep and arrays nested
        // 100000 deep; each must fail with a void value.
        const auto result = evaluate (script);
        EXPECT_FALSE (result.succeeded()) << script;
        EXPECT_TRUE (result.value.isVoid()) << script;
    }

    // One still pending when the component goes is dropped, never called into a half-gone owner.
    bool called = false;
    // A promise that never settles keeps this evaluation pending while the component is destroyed
    // in TearDown's order.
    browser->evaluateJavascript ("new Promise (() => {})",
                                 [&] (const WebBrowserComponent::EvaluationResult&) { called = true; });
    window.reset();
    attachment.reset();
    browser.reset();
    // 100 ms of pumping gives a late answer the chance to reach the callback.
    pumpFor (100);
    EXPECT_FALSE (called);
}

TEST_F (ComponentE2e, ThePageComesBackByItselfAfterItsWebProcessIsKilled)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    // The helper is the only child of this test program that runs WebKit.
    std::vector<pid_t> webProcesses;
    // WebKit's web processes are looked for among the children of each kestrune-web child of this
    // process.
    for (const auto helper : childProcesses (getpid(), "kestrune-web"))
        for (const auto pid : childProcesses (helper, "WebKitWebProces"))
            webProcesses.push_back (pid);
    ASSERT_FALSE (webProcesses.empty());
    for (const auto pid : webProcesses)
        kill (pid, SIGKILL);

    // A second componentPageReady means the page reloaded by itself; moving gain to 9 then checks
    // that the relay reaches the new page.
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 2; }));
    gain.setValueNotifyingHost (gain.convertTo0to1 (9.0f));
    EXPECT_TRUE (waitForGainOnPage (9.0));
}
