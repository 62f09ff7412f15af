// Measures what the browser costs while the page receives the editor's two display events every
// 33 ms: the CPU time of the helper and every WebKit process under it, as a share of one core.
//
// Usage: kestrune_webview_cpu_bench [seconds to measure] [idle | unheard | tiny]
// (needs an X display; see bench/webview-cpu)

#include "WebBrowserComponent.h"

#include <cmath>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::web::testing
{
void prepareXlibForThreads();
void ignoreHarmlessXErrors();
} // namespace kestrune::web::testing

namespace
{
std::optional<kestrune::web::Resource> benchPage (const juce::String& path)
{
    const auto name = path == "/" ? juce::String ("index.html") : path.substring (1);
    const auto file =
        name.startsWith ("js/juce/")
            ? juce::File (KESTRUNE_BENCH_PAGE_DIR).getChildFile ("../../../Source/ui/public").getChildFile (name)
            : juce::File (KESTRUNE_BENCH_PAGE_DIR).getChildFile (name);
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

// Children of a process, their children, and so on.
std::vector<int> descendants (int root)
{
    std::vector<int> found { root };
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields =
                juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            if (pid > 0 && fields.size() > 1 && fields[1].getIntValue() == found[i])
                found.push_back (pid);
        }
    return found;
}

// User and system CPU time of the processes, in clock ticks.
long long cpuTicks (const std::vector<int>& pids)
{
    long long ticks = 0;
    for (const auto pid : pids)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 12)
            ticks += fields[11].getLargeIntValue() + fields[12].getLargeIntValue(); // utime, stime
    }
    return ticks;
}

class DisplayFeed : public juce::Timer
{
public:
    DisplayFeed (kestrune::web::WebBrowserComponent& browserToFeed, juce::String prefixForIds)
        : browser (browserToFeed)
        , prefix (std::move (prefixForIds))
    {
        startTimer (33);
    }

    void timerCallback() override
    {
        ++tick;
        juce::Array<juce::var> levels, points;
        for (int i = 0; i < 16; ++i)
            levels.add (0.5 + 0.5 * std::sin (tick * 0.1 + i) / (1 + i));
        for (int i = 0; i < 128; ++i)
            points.add (std::sin (tick * 0.2 + i * 0.15) * 0.8);

        auto* spectrum = new juce::DynamicObject();
        spectrum->setProperty ("sounding", true);
        spectrum->setProperty ("levels", levels);
        browser.emitEventIfBrowserIsVisible (prefix + "drawbarSpectrumUpdate", juce::var (spectrum));
        browser.emitEventIfBrowserIsVisible (prefix + "scopeUpdate", points);
    }

private:
    kestrune::web::WebBrowserComponent& browser;
    juce::String prefix;
    int tick = 0;
};

void pumpFor (double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 20.0;
    kestrune::web::testing::prepareXlibForThreads();
    juce::ScopedJuceInitialiser_GUI juce;
    kestrune::web::testing::ignoreHarmlessXErrors();

    bool ready = false;
    kestrune::web::WebBrowserComponent browser (
        kestrune::web::WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withResourceProvider (benchPage)
            .withEventListener ("benchPageReady", [&] (juce::var) { ready = true; })
            .withWinWebView2Options (kestrune::web::WebBrowserComponent::Options::WinWebView2().withUserDataFolder (
                juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("webview-cpu-bench"))));

    juce::Component window;
    const auto scale = juce::SystemStats::getEnvironmentVariable ("BENCH_SCALE", "1").getDoubleValue();
    window.setBounds (0, 0, juce::roundToInt (860 * scale), juce::roundToInt (930 * scale));
    window.addAndMakeVisible (browser);
    browser.setBounds (window.getLocalBounds());
    window.addToDesktop (0);
    window.setVisible (true);
    kestrune::web::testing::ignoreHarmlessXErrors();
    const juce::String pageMode = argc > 2 && juce::String (argv[2]) == "tiny" ? "#tiny" : "";
    browser.goToURL (kestrune::web::WebBrowserComponent::getResourceProviderRoot() + pageMode);

    const auto start = juce::Time::getMillisecondCounter();
    while (! ready && juce::Time::getMillisecondCounter() - start < 30000)
        pumpFor (0.05);
    if (! ready)
    {
        std::cerr << "the page did not load\n";
        return 1;
    }

    // "idle": no events; "unheard": events the page does not listen to; otherwise the full load.
    const juce::String mode = argc > 2 ? argv[2] : "";
    std::unique_ptr<DisplayFeed> feed;
    if (mode != "idle")
        feed = std::make_unique<DisplayFeed> (browser, mode == "unheard" ? "unheard-" : mode == "tiny" ? "tiny-" : "");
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
    const auto ticksPerSecond = static_cast<double> (sysconf (_SC_CLK_TCK));

    const auto share = [&] (long long ticks) { return 100.0 * static_cast<double> (ticks) / ticksPerSecond / wall; };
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
    juce::String received;
    browser.evaluateJavascript ("window.eventsReceived", [&] (const kestrune::web::Transport::EvaluationResult& r)
                                { received = r.succeeded() ? r.value.toString() : r.error; });
    for (int i = 0; i < 200 && received.isEmpty(); ++i)
        pumpFor (0.01);
    std::cout << "events received by the page: " << received << "\n";
    window.removeFromDesktop();
    return 0;
}
