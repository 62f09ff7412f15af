// Measures the plug-in's real editor: how long from createEditor to the page's first paint, and the CPU
// time of the helper and WebKit processes while a thread plays the processor in real time and the
// editor's own timer feeds the displays.
//
// Usage: kestrune_editor_cpu_bench [seconds to measure] [idle | held | moving]
// (needs an X display; see bench/editor-cpu)

#include "BrowserProcesses.h"
#include "KestruneAudioProcessor.h"
#include "ProcessorPlayer.h"
#include "WebBrowserComponent.h"
#include "X11Support.h"
#include "helper/AccelerationChoice.h"
#include "helper/GpuProbe.h"

#include <iostream>
#include <unistd.h>

using namespace kestrune::bench;

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 20.0;
    const juce::String mode = argc > 2 ? argv[2] : "moving";
    const auto load = loadNamed (mode).value_or (Load::moving);
    kestrune::host::prepareXlibForThreads();
    juce::ScopedJuceInitialiser_GUI juce;
    kestrune::host::ignoreHarmlessXErrors();

    KestruneAudioProcessor processor;
    setUpSound (processor, load);
    // The scale a user would have stored; 1 is the design size, 860 × 930.
    processor.editorScale =
        static_cast<float> (juce::SystemStats::getEnvironmentVariable ("BENCH_SCALE", "1").getDoubleValue());
    RealTimePlayer audio (processor, load);

    const auto created = wallClockMilliseconds();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    const auto constructed = wallClockMilliseconds();
    auto* browser = showEditorAndWaitForPage (*editor);
    if (browser == nullptr)
        return 1;
    const auto loaded = wallClockMilliseconds();
    pumpFor (0.5); // the paint entries are recorded once the page has painted
    const auto timing = juce::JSON::parse (
        evaluate (*browser, "JSON.stringify({ origin: performance.timeOrigin, paint: Object.fromEntries("
                            "performance.getEntriesByType('paint').map(e => [e.name, e.startTime])) })"));
    const auto origin = static_cast<double> (timing["origin"]);
    const auto firstPaint = timing["paint"]["first-contentful-paint"];
    std::cout << "editor " << editor->getWidth() << " x " << editor->getHeight() << ", page viewport "
              << evaluate (*browser, "`${innerWidth} x ${innerHeight}`") << "\n"
              << "createEditor returned after: " << constructed - created << " ms\n"
              << "page's first contentful paint after createEditor: "
              << (firstPaint.isVoid() ? juce::String ("not reported")
                                      : juce::String (origin + static_cast<double> (firstPaint) - created, 0) + " ms")
              << "\n"
              << "page loaded (seen by the bench) after: " << loaded - created << " ms\n";

    // Counts the events and, per display, those that differ from the one before: the load is what it
    // says only if the displays really change (or, idle, really do not).
    evaluate (*browser, "window.benchEvents = { received: 0, levelsChanged: 0, traceChanged: 0, last: {} };"
                        "for (const [name, counter] of [['drawbarSpectrumUpdate', 'levelsChanged'],"
                        "                               ['scopeUpdate', 'traceChanged']])"
                        "  window.__JUCE__.backend.addEventListener(name, (payload) => {"
                        "    const text = JSON.stringify(payload), e = window.benchEvents;"
                        "    ++e.received; if (e.last[name] !== undefined && e.last[name] !== text) ++e[counter];"
                        "    e.last[name] = text; });"
                        "''");
    pumpFor (3.0); // let the engine settle

    const auto processes = descendants (getpid());
    const std::vector<int> browserProcesses (processes.begin() + 1, processes.end());
    const std::vector<int> messageThread { getpid() }, audioThread { audio.threadId() };
    const auto before = cpuTicks (browserProcesses);
    const auto messageBefore = cpuTicks (messageThread, true), audioBefore = cpuTicks (audioThread, true);
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    pumpFor (seconds);
    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;

    // A process that ended (WebKit restarts a crashed web process) takes its CPU time with it.
    if (descendants (getpid()) != processes)
    {
        std::cerr << "the browser's processes changed during the measurement: no figure\n";
        return 1;
    }
    std::cout << "load: " << mode << ", measured " << wall << " s, " << browserProcesses.size()
              << " browser processes (helper and WebKit)\n"
              << "helper + WebKit CPU: " << shareOfOneCore (cpuTicks (browserProcesses) - before, wall)
              << " % of one core\n"
              << "message thread (editor timer, transport) CPU: "
              << shareOfOneCore (cpuTicks (messageThread, true) - messageBefore, wall) << " % of one core\n"
              << "audio thread CPU: " << shareOfOneCore (cpuTicks (audioThread, true) - audioBefore, wall)
              << " % of one core\n"
              << "events received by the page: "
              << evaluate (*browser, "const e = window.benchEvents; `${e.received} (levels changed ${e.levelsChanged} "
                                     "times, trace ${e.traceChanged} times)`")
              << "\n";

    // What the helper chose, for the record: it decides the same way for itself. Asked only now, because
    // loading EGL into this process would slow down the helper's start (a larger process to fork).
    const auto gpu = kestrune::web::helper::chooseAcceleration (
        std::getenv (kestrune::web::helper::gpuEnvironmentVariable), [] { return kestrune::web::helper::probeGpu(); });
    std::cout << "acceleration: "
              << (gpu.path == kestrune::web::helper::AccelerationPath::never ? "never" : "WebKit's default") << " ("
              << gpu.reason << ")\n";

    editor->removeFromDesktop();
    editor.reset();
    return 0;
}
