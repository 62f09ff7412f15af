/*
 * Builds the editor's browser page and binds it to the processor. First a relay is made for each
 * parameter ID. The relays' options are then merged with the resource provider, the four native
 * functions and the browser backend settings. Only after that is the browser built from the
 * finished options. Attachments then link each parameter to its relay. Sizing comes last: a stored
 * scale, or else a default derived from the display, picks the first size. From then on, resized
 * writes the scale back to the processor.
 */
#include "KestruneAudioProcessorEditor.h"

#include "DisplayFeed.h"
#include "EditorNativeFunctions.h"
#include "EditorSize.h"
#include "ParamIDs.h"
#include "UiResources.h"
#include "WebBrowserComponent.h"
#include "WebComboBoxRelay.h"
#include "WebParameterAttachments.h"
#include "WebSliderRelay.h"

using kestrune::web::WebBrowserComponent;

KestruneAudioProcessorEditor::KestruneAudioProcessorEditor (KestruneAudioProcessor& p)
    : KestruneAudioProcessorEditor (p, Environment {})
{
}

KestruneAudioProcessorEditor::KestruneAudioProcessorEditor (KestruneAudioProcessor& p, const Environment& environment)
    : juce::AudioProcessorEditor (p)
    , juce::Timer()
    , processor (p)
    , scopePoints (Kestrune::DisplayFeed::numPoints, 0.0f)
{
    namespace ids = Kestrune::ParamIDs;
    namespace native = Kestrune::EditorNativeFunctions;
    namespace editorSize = Kestrune::EditorSize;

    // sliderIDs and sliderRelays share indices, and attachment i below pairs the parameter of
    // sliderIDs[i] with sliderRelays[i]. These 31 entries and the two combo IDs cover all 33 IDs
    // in ParamIDs.
    const std::vector<const char*> sliderIDs {
        ids::partial1,     ids::partial2,      ids::partial3,      ids::partial4,   ids::partial5,     ids::partial6,
        ids::partial7,     ids::partial8,      ids::partial9,      ids::partial10,  ids::partial11,    ids::partial12,
        ids::partial13,    ids::partial14,     ids::partial15,     ids::partial16,  ids::scanPosition, ids::scanLfoRate,
        ids::scanLfoDepth, ids::scanEnvAmount, ids::spectralDecay, ids::velToDecay, ids::ampAttack,    ids::ampDecay,
        ids::ampSustain,   ids::ampRelease,    ids::modAttack,     ids::modDecay,   ids::modSustain,   ids::modRelease,
        ids::outputLevel,
    };
    const std::vector<const char*> comboIDs { ids::frameBSource, ids::bitDepth };

    for (const auto* id : sliderIDs)
        sliderRelays.push_back (std::make_unique<kestrune::web::WebSliderRelay> (id));
    for (const auto* id : comboIDs)
        comboRelays.push_back (std::make_unique<kestrune::web::WebComboBoxRelay> (id));

    auto options = WebBrowserComponent::Options()
                       .withNativeIntegrationEnabled()
                       .withKeepPageLoadedWhenBrowserIsHidden()
                       .withResourceProvider ([] (const juce::String& path) { return Kestrune::getUiResource (path); });

    // The browser is built from a copy of the finished options, so every relay must add its
    // options before webView is constructed.
    for (auto& relay : sliderRelays)
        options = options.withOptionsFrom (*relay);
    for (auto& relay : comboRelays)
        options = options.withOptionsFrom (*relay);

    using Args = juce::Array<juce::var>;
    using Completion = WebBrowserComponent::NativeFunctionCompletion;
    // Each lambda captures this, and the editor owns webView, so the callbacks cannot outlive the
    // editor they call into.
    options =
        options
            .withNativeFunction ("uiMidi", [this] (const Args& args, Completion complete)
                                 { native::handleUiMidi (processor, args, std::move (complete)); })
            .withNativeFunction ("applyFactoryPreset", [this] (const Args& args, Completion complete)
                                 { native::handleApplyFactoryPreset (processor, args, std::move (complete)); })
            .withNativeFunction ("getUiLanguage", [this] (const Args& args, Completion complete)
                                 { native::handleGetUiLanguage (processor, args, std::move (complete)); })
            .withNativeFunction ("setUiLanguage", [this] (const Args& args, Completion complete)
                                 { native::handleSetUiLanguage (processor, args, std::move (complete)); })
            .withBackend (WebBrowserComponent::Options::Backend::webview2)
            .withWinWebView2Options (
                WebBrowserComponent::Options::WinWebView2()
                    .withUserDataFolder (
                        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kestrune_WebView"))
                    .withStatusBarDisabled()
                    .withBuiltInErrorPageDisabled());

    // An empty factory keeps the browser's own transport.
    if (environment.transportFactory != nullptr)
        options = options.withTransportFactory (environment.transportFactory);

    webView = std::make_unique<WebBrowserComponent> (options);

    // A parameter that is missing skips its attachment, so the attachment vectors may be shorter
    // than the relay vectors.
    for (size_t i = 0; i < sliderIDs.size(); ++i)
        if (auto* parameter = processor.parameters.getParameter (sliderIDs[i]))
            sliderAttachments.push_back (
                std::make_unique<kestrune::web::WebSliderParameterAttachment> (*parameter, *sliderRelays[i], nullptr));
    for (size_t i = 0; i < comboIDs.size(); ++i)
        if (auto* parameter = processor.parameters.getParameter (comboIDs[i]))
            comboAttachments.push_back (
                std::make_unique<kestrune::web::WebComboBoxParameterAttachment> (*parameter, *comboRelays[i], nullptr));

    addAndMakeVisible (*webView);
    // Loads the page from the resource provider's root, so every asset is served by getUiResource.
    webView->goToURL (WebBrowserComponent::getResourceProviderRoot());

    // Read before the first resize: every resize overwrites it.
    float scale = processor.editorScale;

    // Example: a stored scale of 1.5 turns the design size into 1290 × 1395, exactly the maximum.
    setSize (editorSize::designWidth, editorSize::designHeight);
    setResizable (true, true);
    setResizeLimits (editorSize::minimumWidth, editorSize::minimumHeight, editorSize::maximumWidth,
                     editorSize::maximumHeight);

    if (auto* sizeConstrainer = getConstrainer())
        sizeConstrainer->setFixedAspectRatio (editorSize::aspectRatio);

    // The negated test also catches NaN, so a stored NaN, 0 or negative scale falls through to a
    // default. That default comes from the test hook when one is given, and otherwise from the
    // display under the mouse.
    if (! (scale > 0.0f))
        scale = environment.usableDisplayHeight != nullptr
                    ? editorSize::defaultScaleForUsableHeight (environment.usableDisplayHeight())
                    : computeDefaultUiScale();

    // Set directly, not through the constrainer: a stored width just off the aspect is kept.
    if (const auto scaled = editorSize::sizeForScale (scale))
        setSize (scaled->width, scaled->height);

    // 33 ms gives about 30 display updates a second.
    startTimer (33);
}

KestruneAudioProcessorEditor::~KestruneAudioProcessorEditor()
{
    // The timer stops before the members go. They are then destroyed in reverse declaration order,
    // so the attachments go before the browser and the relays they use.
    stopTimer();
}

void KestruneAudioProcessorEditor::paint (juce::Graphics&) {}

void KestruneAudioProcessorEditor::resized()
{
    if (webView != nullptr)
        webView->setBounds (getLocalBounds());

    // Only the width is used, because the fixed aspect keeps the height in step. Example: a width
    // of 645 stores 0.75, and a later editor reopens at 645 × 698.
    processor.editorScale = static_cast<float> (getWidth()) / static_cast<float> (Kestrune::EditorSize::designWidth);
}

float KestruneAudioProcessorEditor::computeDefaultUiScale() const
{
    namespace editorSize = Kestrune::EditorSize;
    return editorSize::defaultScaleForUsableHeight (editorSize::usableHeightOfCurrentDisplay());
}
