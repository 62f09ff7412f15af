/*
 * Checks the editor window: its first size comes from the display's usable height, and its scale
 * is stored in the processor as width / 860 and reused when the editor reopens. Resizing is held
 * to the 860 × 930 aspect between 0.6 and 1.5 times that size. The tests also cover the page being
 * served with its relays and native functions announced, the browser options, parameter traffic in
 * both directions, and page calls answered through "__juce__complete". Each test opens editors
 * through OpenEditor, whose fake transport records navigations, the user script, events sent to
 * the page and whether the transport was destroyed.
 */
#include "EditorFixture.h"
#include "EditorSize.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

using kestrune::test::OpenEditor;
using kestrune::web::test::initialisationDataOf;
namespace editorSize = Kestrune::EditorSize;

namespace
{
// 16 partial levels and 15 other sliders, in the order the page's initialisation data must list
// them.
const juce::StringArray sliderIDs { "partial1",      "partial2",     "partial3",    "partial4",     "partial5",
                                    "partial6",      "partial7",     "partial8",    "partial9",     "partial10",
                                    "partial11",     "partial12",    "partial13",   "partial14",    "partial15",
                                    "partial16",     "scanPosition", "scanLfoRate", "scanLfoDepth", "scanEnvAmount",
                                    "spectralDecay", "velToDecay",   "ampAttack",   "ampDecay",     "ampSustain",
                                    "ampRelease",    "modAttack",    "modDecay",    "modSustain",   "modRelease",
                                    "outputLevel" };
const juce::StringArray comboIDs { "frameBSource", "bitDepth" };

// Only the size is compared; the position is dropped so that where a component sits never matters.
juce::Rectangle<int> sizeOf (const juce::Component& c)
{
    return { c.getWidth(), c.getHeight() };
}

// A value that is not an array gives an empty list, which fails any comparison against a non-empty
// one.
juce::StringArray stringsOf (const juce::var& array)
{
    juce::StringArray strings;
    if (const auto* values = array.getArray())
        for (const auto& v : *values)
            strings.add (v.toString());
    return strings;
}

TEST (EditorWindow, FirstOpeningTakesItsScaleFromTheDisplaysUsableHeight)
{
    struct Case
    {
        std::optional<int> usableHeight;
        juce::Rectangle<int> size;
        // The next editor of the same processor, whatever the display: the last width, and the
        // height from that width's scale.
        juce::Rectangle<int> reopened;
    };

    // 681 tells a size set directly (547 x 591) from one set through the size constrainer (547 x 592).
    for (const auto& c : { Case { 1040, { 860, 930 }, { 860, 930 } }, Case { 1020, { 860, 930 }, { 860, 930 } },
                           Case { 850, { 703, 760 }, { 703, 760 } }, Case { 681, { 547, 591 }, { 547, 592 } },
                           Case { 648, { 516, 558 }, { 516, 558 } }, Case { 600, { 516, 558 }, { 516, 558 } },
                           Case { std::nullopt, { 860, 930 }, { 860, 930 } } })
    {
        SCOPED_TRACE (c.usableHeight.has_value() ? juce::String (*c.usableHeight) : "no display");
        KestruneAudioProcessor processor;
        {
            OpenEditor first (processor, c.usableHeight);
            EXPECT_EQ (sizeOf (*first.editor), c.size);
            // Compared exactly: the stored scale is the width over 860, so 703 gives 703 / 860.
            EXPECT_EQ (processor.editorScale, static_cast<float> (c.size.getWidth()) / 860.0f);
        }

        // The reopening display is always 1040 tall, so the reopened size shows the stored scale,
        // not the display.
        OpenEditor second (processor, 1040);
        EXPECT_EQ (sizeOf (*second.editor), c.reopened);
    }

    // The 850 case in numbers: height 760, and 760 × 860 / 930 ≈ 702.8, which gives the 703 wide
    // window above.
    EXPECT_FLOAT_EQ (editorSize::defaultScaleForUsableHeight (850), 760.0f / 930.0f);
}

TEST (EditorWindow, ReopensAtTheWidthItWasLastResizedTo)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> reopened;
    };

    // Worked heights: 1075 × 930 / 860 = 1162.5 gives 1162, and 859 × 930 / 860 ≈ 928.9 gives 929.
    // 1290 and 516 are the two limits.
    for (const auto& c : { Case { 1290, { 1290, 1395 } }, Case { 1075, { 1075, 1162 } }, Case { 859, { 859, 929 } },
                           Case { 860, { 860, 930 } }, Case { 516, { 516, 558 } } })
    {
        SCOPED_TRACE (c.width);
        KestruneAudioProcessor processor;
        {
            OpenEditor first (processor, 1040);
            // The height 700 is off the aspect on purpose: only the width sets the stored scale.
            first.editor->setSize (c.width, 700);
            EXPECT_EQ (processor.editorScale, static_cast<float> (c.width) / 860.0f);
        }

        // A display that would give another first scale: the stored one wins.
        OpenEditor second (processor, 700);
        EXPECT_EQ (sizeOf (*second.editor), c.reopened);
        // The browser fills the editor, so it must follow the reopened size too.
        EXPECT_EQ (sizeOf (second.browser()), c.reopened);
    }
}

TEST (EditorWindow, ResizesWithinItsLimitsAtTheDesignAspect)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    auto& editor = *open.editor;

    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are the design size times 0.6 (516 × 558) and times 1.5 (1290 × 1395).
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 860.0 / 930.0);
    EXPECT_EQ (constrainer->getMinimumWidth(), 516);
    EXPECT_EQ (constrainer->getMinimumHeight(), 558);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1290);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1395);

    // A request beyond both maxima lands on 1290 × 1395, giving a stored scale of exactly 1290 /
    // 860 = 1.5.
    editor.setBoundsConstrained ({ 0, 0, 2000, 2000 });
    EXPECT_EQ (sizeOf (editor), juce::Rectangle<int> (1290, 1395));
    EXPECT_EQ (sizeOf (open.browser()), juce::Rectangle<int> (1290, 1395));
    EXPECT_EQ (processor.editorScale, 1.5f);
}

TEST (EditorWindow, ShowsTheProvidersPageWithEveryRelayAndNativeFunction)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);

    // A single navigation to the backend root; everything else is fetched from the resource
    // provider.
    EXPECT_EQ (open.record.navigations, juce::StringArray { "juce://juce.backend/" });
    const auto root = open.record.client->transportRequestsResource ("/");
    ASSERT_TRUE (root.has_value());
    // "/" is served as HTML, a known script is found, and an unknown path gets no resource.
    EXPECT_EQ (root->mimeType, "text/html; charset=utf-8");
    EXPECT_TRUE (open.record.client->transportRequestsResource ("/js/app.js").has_value());
    EXPECT_FALSE (open.record.client->transportRequestsResource ("/missing.js").has_value());

    // The user script carries the initialisation data, which lists relays and native functions in
    // order.
    const auto data = initialisationDataOf (open.record.userScript);
    EXPECT_EQ (stringsOf (data["__juce__sliders"]), sliderIDs);
    EXPECT_EQ (stringsOf (data["__juce__comboBoxes"]), comboIDs);
    EXPECT_EQ (stringsOf (data["__juce__functions"]),
               juce::StringArray ({ "uiMidi", "applyFactoryPreset", "getUiLanguage", "setUiLanguage" }));
}

TEST (EditorWindow, BrowserOptionsCarryTheDataFolderAndBackendSettings)
{
    KestruneAudioProcessor processor;
    std::optional<kestrune::web::WebBrowserOptions> seen;
    kestrune::web::test::FakeTransport::Record record;
    KestruneAudioProcessorEditor::Environment environment;
    // The factory copies the options it is given, so they can be checked after the editor is
    // built.
    environment.transportFactory = [&] (const kestrune::web::WebBrowserOptions& options)
    {
        seen = options;
        return std::make_unique<kestrune::web::test::FakeTransport> (record);
    };
    environment.usableDisplayHeight = [] { return std::optional<int> (1040); };
    KestruneAudioProcessorEditor editor (processor, environment);

    ASSERT_TRUE (seen.has_value());
    EXPECT_TRUE (seen->getNativeIntegrationsEnabled());
    EXPECT_TRUE (seen->keepsPageLoadedWhenBrowserIsHidden());
    EXPECT_TRUE (seen->getAllowedOrigin().isEmpty());
    EXPECT_TRUE (seen->getUserAgent().isEmpty());
    EXPECT_TRUE (seen->getUserScripts().isEmpty());
    EXPECT_EQ (seen->getBackend(), kestrune::web::WebBrowserOptions::Backend::webview2);
    const auto& windows = seen->getWinWebView2BackendOptions();
    EXPECT_EQ (windows.getUserDataFolder(),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kestrune_WebView"));
    EXPECT_TRUE (windows.getIsStatusBarDisabled());
    EXPECT_TRUE (windows.getIsBuiltInErrorPageDisabled());
}

TEST (EditorWindow, EveryParameterFollowsThePageAndThePageFollowsTheHost)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);

    for (const auto& id : sliderIDs)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        // The page sends values in the parameter's own units. Sending what 0.25 maps to must leave
        // the parameter at normalised 0.25, within 1e-4.
        const float target = parameter->convertFrom0to1 (0.25f);
        open.record.postFromPage ("__juce__slider" + id, kestrune::web::test::object (
                                                             { { "eventType", "valueChanged" }, { "value", target } }));
        EXPECT_NEAR (parameter->getValue(), 0.25f, 1.0e-4f);
    }

    for (const auto& id : comboIDs)
    {
        SCOPED_TRACE (id);
        auto* parameter = processor.parameters.getParameter (id);
        // Combo relays send 1.0 here, and the parameter is expected at normalised 1.0.
        open.record.postFromPage ("__juce__comboBox" + id,
                                  kestrune::web::test::object ({ { "eventType", "valueChanged" }, { "value", 1.0 } }));
        EXPECT_EQ (parameter->getValue(), 1.0f);
    }

    // A value set by the host reaches the page through the relay of the same name.
    open.takeEvents();
    // A host change reaches the page asynchronously, so the message loop runs until the relay
    // event shows up.
    kestrune::test::setValue (processor, "ampSustain", 0.5f);
    EXPECT_TRUE (kestrune::web::test::runMessageLoopUntil (
        [&] { return ! open.record.eventsWithId ("__juce__sliderampSustain").empty(); }));
    const auto sent = open.record.eventsWithId ("__juce__sliderampSustain");
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back().payload["eventType"].toString(), "valueChanged");
    EXPECT_FLOAT_EQ (static_cast<float> (sent.back().payload["value"]), 0.5f);
}

TEST (EditorWindow, PageCallsReachTheProcessorAndAreAnsweredOnce)
{
    KestruneAudioProcessor processor;
    OpenEditor open (processor);
    open.takeEvents();

    // Calls carry a resultId, which must come back as promiseId in "__juce__complete", one
    // completion per call and in call order.
    open.record.postFromPage (
        "__juce__invoke",
        kestrune::web::test::object (
            { { "name", "setUiLanguage" }, { "params", juce::Array<juce::var> { "zh-Hans" } }, { "resultId", 5 } }));
    open.record.postFromPage (
        "__juce__invoke",
        kestrune::web::test::object (
            { { "name", "uiMidi" }, { "params", juce::Array<juce::var> { 64, true } }, { "resultId", 6 } }));

    const auto completions = open.record.eventsWithId ("__juce__complete");
    ASSERT_EQ (completions.size(), 2u);
    EXPECT_EQ (static_cast<int> (completions[0].payload["promiseId"]), 5);
    EXPECT_EQ (completions[0].payload["result"].toString(), "zh-Hans");
    EXPECT_EQ (static_cast<int> (completions[1].payload["promiseId"]), 6);
    // uiMidi answers void, so its completion has no "result" property at all.
    EXPECT_FALSE (completions[1].payload.hasProperty ("result"));
    // "zh-Hans" is stored as language 2.
    EXPECT_EQ (processor.uiLanguage, 2);

    juce::MidiBuffer notes;
    // The uiMidi call queues exactly one note-on for note 64 in the processor's UI MIDI collector.
    processor.uiMidiCollector.removeNextBlockOfMessages (notes, 512);
    ASSERT_EQ (notes.getNumEvents(), 1);
    EXPECT_TRUE ((*notes.begin()).getMessage().isNoteOn());
    EXPECT_EQ ((*notes.begin()).getMessage().getNoteNumber(), 64);
}

TEST (EditorWindow, ProcessorMakesTheEditorAndClosingItEndsItsBrowser)
{
    KestruneAudioProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    // No display here: the window opens at the design size with an empty browser.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* kestruneEditor = dynamic_cast<KestruneAudioProcessorEditor*> (editor.get());
    ASSERT_NE (kestruneEditor, nullptr);
    EXPECT_EQ (sizeOf (*editor), juce::Rectangle<int> (860, 930));
    EXPECT_EQ (kestruneEditor->computeDefaultUiScale(), 1.0f);
    EXPECT_TRUE (kestruneEditor->isTimerRunning());
    kestruneEditor->timerCallback();
    editor.reset();

    OpenEditor open (processor);
    EXPECT_FALSE (open.record.destroyed);
    // Destroying the editor must destroy its transport, as the record's destroyed flag shows.
    open.editor.reset();
    EXPECT_TRUE (open.record.destroyed);
}
} // namespace
