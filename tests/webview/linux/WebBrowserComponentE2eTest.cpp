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
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        gestures.add (starting ? "begin" : "end");
    }
    juce::StringArray gestures;
};

class ComponentE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gain.addListener (&gestureLog);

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
                                         done ("echo: " + args[1].toString());
                                     })
                .withWinWebView2Options (
                    WebBrowserComponent::Options::WinWebView2()
                        .withUserDataFolder (
                            juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("component-data"))
                        .withBuiltInErrorPageDisabled());
        for (const auto* eventId : { "componentPageReady", "gainOnPage", "echoAnswered" })
            options = options.withEventListener (eventId,
                                                 [this, eventId] (juce::var payload) {
                                                     pageEvents.push_back ({ eventId, payload });
                                                 });

        browser = std::make_unique<WebBrowserComponent> (options);
        attachment = std::make_unique<WebSliderParameterAttachment> (gain, gainRelay);
        window = std::make_unique<TestWindow> (*browser);
        browser->goToURL (WebBrowserComponent::getResourceProviderRoot());
    }

    void TearDown() override
    {
        window.reset();
        attachment.reset();
        browser.reset();
        gain.removeListener (&gestureLog);
    }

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

    bool waitForGainOnPage (double expected)
    {
        return pumpUntil (
            [&]
            {
                const auto* event = last ("gainOnPage");
                return event != nullptr && std::abs (static_cast<double> (event->payload["value"]) - expected) < 1.0e-6;
            });
    }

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
    EXPECT_EQ (last ("componentPageReady")->payload["platform"][0].toString(), "linux");

    // The initial update reaches the page in the parameter's own units.
    ASSERT_TRUE (waitForGainOnPage (2.0));

    // The host changes the parameter: the page follows.
    gain.setValueNotifyingHost (gain.convertTo0to1 (7.5f));
    ASSERT_TRUE (waitForGainOnPage (7.5));

    // The page drags the slider: the parameter follows, inside one gesture.
    browser->emitEventIfBrowserIsVisible ("moveGain", juce::JSON::parse (R"({"normalised": 0.25})"));
    ASSERT_TRUE (pumpUntil ([&] { return gestureLog.gestures.size() == 2; }));
    EXPECT_FLOAT_EQ (gain.get(), 2.5f);
    EXPECT_EQ (gestureLog.gestures.joinIntoString (","), "begin,end");
}

TEST_F (ComponentE2e, ANativeFunctionAnswersThePage)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    browser->emitEventIfBrowserIsVisible ("callEcho", juce::JSON::parse (R"({"args": [1, "two", {"three": 3}]})"));
    ASSERT_TRUE (pumpUntil ([&] { return count ("echoAnswered") == 1; }));
    EXPECT_EQ (last ("echoAnswered")->payload["result"].toString(), "echo: two");
    ASSERT_EQ (echoArguments.size(), 3);
    EXPECT_EQ (static_cast<int> (echoArguments[0]), 1);
    EXPECT_EQ (static_cast<int> (echoArguments[2]["three"]), 3);
}

TEST_F (ComponentE2e, ThePageComesBackByItselfAfterItsWebProcessIsKilled)
{
    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 1; }));

    // The helper is the only child of this test program that runs WebKit.
    std::vector<pid_t> webProcesses;
    for (const auto helper : childProcesses (getpid(), "kestrune-web"))
        for (const auto pid : childProcesses (helper, "WebKitWebProces"))
            webProcesses.push_back (pid);
    ASSERT_FALSE (webProcesses.empty());
    for (const auto pid : webProcesses)
        kill (pid, SIGKILL);

    ASSERT_TRUE (pumpUntil ([&] { return count ("componentPageReady") == 2; }));
    gain.setValueNotifyingHost (gain.convertTo0to1 (9.0f));
    EXPECT_TRUE (waitForGainOnPage (9.0));
}
