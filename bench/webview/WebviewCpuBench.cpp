// Measures what the browser costs while the page receives the editor's two display events every
// 33 ms: the CPU time of the helper and every WebKit process under it, as a share of one core.
//
// Usage: kestrune_webview_cpu_bench [seconds to measure] [idle | silent | held | unheard | synthetic | tiny]
// (needs an X display; see bench/webview-cpu)

#include "BrowserProcesses.h"
#include "UiResources.h"
#include "WebBrowserComponent.h"
#include "WebComboBoxRelay.h"
#include "WebSliderRelay.h"
#include "X11Support.h"

#include <cmath>
#include <iostream>
#include <unistd.h>

namespace
{
// A page of its own that redraws sixteen bars and a large canvas on every event ("synthetic"), on the
// plug-in's bridge scripts.
std::optional<kestrune::web::Resource> syntheticPage (const juce::String& path)
{
    if (path.startsWith ("/js/juce/"))
        return Kestrune::getUiResource (path);

    const auto file =
        juce::File (KESTRUNE_BENCH_PAGE_DIR).getChildFile (path == "/" ? "index.html" : path.substring (1));
    if (! file.existsAsFile())
        return std::nullopt;

    juce::MemoryBlock block;
    file.loadFileAsData (block);
    kestrune::web::Resource resource;
    const auto* bytes = static_cast<const std::byte*> (block.getData());
    resource.data.assign (bytes, bytes + block.getSize());
    resource.mimeType = file.hasFileExtension ("html") ? "text/html" : "text/javascript";
    return resource;
}

// What the editor sends while the plug-in plays: "moving" (the default) a voice sweeping from 110 Hz to
// 1760 Hz and back every 8 s with harmonic levels that keep moving; "held" a steady note (the levels
// stay put, the trace still moves because its window is not locked to the waveform's phase); "silent"
// nothing sounding (flat trace, no glow), the editor's load while the plug-in is idle.
enum class Load
{
    moving,
    held,
    silent
};

class DisplayFeed : public juce::Timer
{
public:
    DisplayFeed (kestrune::web::WebBrowserComponent& browserToFeed, juce::String prefixForIds, Load loadToSend)
        : browser (browserToFeed)
        , prefix (std::move (prefixForIds))
        , load (loadToSend)
    {
        startTimer (33);
    }

    // Each tick is 128 points of a 1024-sample window at 48 kHz.
    void timerCallback() override
    {
        ++tick;
        const auto time = load == Load::moving ? tick * 0.033 : 0.0;
        const auto sweep = 0.5 - 0.5 * std::cos (time * juce::MathConstants<double>::twoPi / 8.0);
        const auto hz = 110.0 * std::pow (16.0, sweep);
        const auto sounding = load != Load::silent;
        juce::Array<juce::var> levels, points;
        for (int i = 0; i < 16; ++i)
            levels.add (sounding ? 0.5 + 0.5 * std::sin (time * 3.0 + i) / (1 + i) : 0.0);
        for (int i = 0; i < 128; ++i)
        {
            phase += hz * 8.0 / 48000.0;
            points.add (sounding ? 0.8 * std::sin (juce::MathConstants<double>::twoPi * phase) : 0.0);
        }

        auto* spectrum = new juce::DynamicObject();
        spectrum->setProperty ("sounding", sounding);
        spectrum->setProperty ("levels", levels);
        browser.emitEventIfBrowserIsVisible (prefix + "drawbarSpectrumUpdate", juce::var (spectrum));
        browser.emitEventIfBrowserIsVisible (prefix + "scopeUpdate", points);
    }

private:
    kestrune::web::WebBrowserComponent& browser;
    juce::String prefix;
    Load load;
    int tick = 0;
    double phase = 0.0;
};

} // namespace

namespace
{
// The page's controls and native calls, as the editor binds them.
struct PageBindings
{
    PageBindings()
    {
        for (int i = 1; i <= 16; ++i)
            sliders.push_back (std::make_unique<kestrune::web::WebSliderRelay> ("partial" + juce::String (i)));
        for (const auto* id : { "scanPosition", "scanLfoRate", "scanLfoDepth", "scanEnvAmount", "spectralDecay",
                                "velToDecay", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "modAttack",
                                "modDecay", "modSustain", "modRelease", "outputLevel" })
            sliders.push_back (std::make_unique<kestrune::web::WebSliderRelay> (id));
        for (const auto* id : { "frameBSource", "bitDepth" })
            combos.push_back (std::make_unique<kestrune::web::WebComboBoxRelay> (id));
    }

    kestrune::web::WebBrowserComponent::Options addTo (kestrune::web::WebBrowserComponent::Options options)
    {
        for (auto& relay : sliders)
            options = options.withOptionsFrom (*relay);
        for (auto& relay : combos)
            options = options.withOptionsFrom (*relay);
        const auto answerVoid = [] (const juce::Array<juce::var>&, auto complete) { complete (juce::var()); };
        const auto answerEnglish = [] (const juce::Array<juce::var>&, auto complete) { complete ("en"); };
        return options.withNativeFunction ("uiMidi", answerVoid)
            .withNativeFunction ("applyFactoryPreset", answerVoid)
            .withNativeFunction ("getUiLanguage", answerEnglish)
            .withNativeFunction ("setUiLanguage", answerEnglish);
    }

    std::vector<std::unique_ptr<kestrune::web::WebSliderRelay>> sliders;
    std::vector<std::unique_ptr<kestrune::web::WebComboBoxRelay>> combos;
};

} // namespace

using namespace kestrune::bench;

// Usage: [seconds] [idle | silent | held | unheard | synthetic | tiny]
int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 20.0;
    const juce::String mode = argc > 2 ? argv[2] : "";
    const bool synthetic = mode == "synthetic" || mode == "tiny";
    kestrune::host::prepareXlibForThreads();
    juce::ScopedJuceInitialiser_GUI juce;
    kestrune::host::ignoreHarmlessXErrors();

    PageBindings bindings;
    kestrune::web::WebBrowserComponent browser (
        bindings.addTo (kestrune::web::WebBrowserComponent::Options())
            .withNativeIntegrationEnabled()
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withResourceProvider (synthetic ? syntheticPage : Kestrune::getUiResource)
            .withWinWebView2Options (kestrune::web::WebBrowserComponent::Options::WinWebView2().withUserDataFolder (
                juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("webview-cpu-bench"))));

    juce::Component window;
    const auto scale = juce::SystemStats::getEnvironmentVariable ("BENCH_SCALE", "1").getDoubleValue();
    window.setBounds (0, 0, juce::roundToInt (860 * scale), juce::roundToInt (930 * scale));
    window.addAndMakeVisible (browser);
    browser.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    kestrune::host::ignoreHarmlessXErrors();
    browser.goToURL (kestrune::web::WebBrowserComponent::getResourceProviderRoot() + (mode == "tiny" ? "#tiny" : ""));

    if (! waitForPage (browser))
    {
        std::cerr << "the page did not load\n";
        return 1;
    }
    if (! synthetic)
        std::cout << "page: "
                  << evaluate (browser,
                               "window.eventsReceived = 0;"
                               "for (const name of ['drawbarSpectrumUpdate', 'scopeUpdate'])"
                               "  window.__JUCE__.backend.addEventListener(name, () => ++window.eventsReceived);"
                               "'counting'")
                  << "\n";
    if (const auto experiment = juce::SystemStats::getEnvironmentVariable ("BENCH_SCRIPT", ""); experiment.isNotEmpty())
        std::cout << "experiment: " << evaluate (browser, experiment) << "\n";

    // "idle": no events; "unheard": events the page does not listen to; otherwise the display feed.
    std::unique_ptr<DisplayFeed> feed;
    if (mode != "idle")
        feed = std::make_unique<DisplayFeed> (browser,
                                              mode == "unheard" ? "unheard-"
                                              : mode == "tiny"  ? "tiny-"
                                                                : "",
                                              mode == "held"     ? Load::held
                                              : mode == "silent" ? Load::silent
                                                                 : Load::moving);
    pumpFor (3.0); // let the engine settle

    const auto processes = descendants (getpid());
    const std::vector<int> browserProcesses (processes.begin() + 1, processes.end());
    std::vector<long long> eachBefore;
    for (const auto pid : browserProcesses)
        eachBefore.push_back (cpuTicks ({ pid }));
    const auto before = cpuTicks (browserProcesses);
    const auto hostBefore = cpuTicks ({ getpid() });
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    pumpFor (seconds);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    const auto share = [&] (long long ticks) { return shareOfOneCore (ticks, wall); };
    for (size_t i = 0; i < browserProcesses.size(); ++i)
    {
        const auto pid = browserProcesses[i];
        const auto name = juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
        std::cout << "  " << name << " (" << pid << "): " << share (cpuTicks ({ pid }) - eachBefore[i]) << " %\n";
    }
    std::cout << "browser processes: " << browserProcesses.size() << " (helper and WebKit)\n"
              << "measured: " << wall << " s, two events every 33 ms\n"
              << "helper + WebKit CPU: " << share (cpuTicks (browserProcesses) - before) << " % of one core\n"
              << "plug-in side (this process) CPU: " << share (cpuTicks ({ getpid() }) - hostBefore)
              << " % of one core\n";

    // The figure means something only if the page really received the events.
    std::cout << "events received by the page: " << evaluate (browser, "String(window.eventsReceived)") << "\n";
    window.removeFromDesktop();
    return 0;
}
