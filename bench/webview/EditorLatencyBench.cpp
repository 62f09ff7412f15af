// Measures the time from the plug-in's page changing a drawbar to the processor's parameter taking the
// value, in the real editor: the page's bridge sends the change, the helper reports it over its pipe, the
// plug-in reads it on the message thread and the parameter attachment sets the parameter, which is what
// a host's controller is told. Both ends read the wall clock (CLOCK_REALTIME), the page through
// performance.timeOrigin + performance.now().
//
// Usage: kestrune_editor_latency_bench [changes] [idle | held | moving]
// (needs an X display; see bench/editor-latency)

#include "BrowserProcesses.h"
#include "KestruneAudioProcessor.h"
#include "LatencyFigures.h"
#include "ParamIDs.h"
#include "ProcessorPlayer.h"
#include "WebBrowserComponent.h"
#include "X11Support.h"
#include "linux/HelperTransport.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

using namespace kestrune::bench;

namespace
{
constexpr const char* drawbarId = Kestrune::ParamIDs::partials[3];
constexpr double shortestPauseMs = 20.0, longestPauseMs = 80.0;
constexpr int clockChecks = 50;

// Every value the watched parameter takes, with the moment and whether the message thread set it.
class ParameterArrivals final : public juce::AudioProcessorListener
{
public:
    ParameterArrivals (juce::AudioProcessor& processorToWatch, juce::RangedAudioParameter& parameterToWatch)
        : processor (processorToWatch)
        , parameter (parameterToWatch)
    {
        processor.addListener (this);
    }

    ~ParameterArrivals() override
    {
        processor.removeListener (this);
    }

    std::vector<TimedValue> values() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return arrived;
    }

    int count() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return static_cast<int> (arrived.size());
    }

    int countOffMessageThread() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return offMessageThread;
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        if (index != parameter.getParameterIndex())
            return;
        const auto time = wallClockMilliseconds();
        const auto onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        const std::lock_guard<std::mutex> lock (mutex);
        arrived.push_back ({ time, static_cast<double> (parameter.convertFrom0to1 (newValue)) });
        offMessageThread += onMessageThread ? 0 : 1;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    juce::RangedAudioParameter& parameter;
    mutable std::mutex mutex;
    std::vector<TimedValue> arrived;
    int offMessageThread = 0;
};

// What the page will do: distinct values spread over the drawbar's range (neither end, so the first one
// is a change whatever the drawbar stood at), in a shuffled order, each after a pause of its own.
struct Schedule
{
    std::vector<double> values, pausesMs;
};

Schedule makeSchedule (int changes, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> pause (shortestPauseMs, longestPauseMs);
    Schedule schedule;
    for (int i = 0; i < changes; ++i)
    {
        schedule.values.push_back (std::round (10000.0 * (i + 1) / (changes + 1)) / 10000.0);
        schedule.pausesMs.push_back (std::round (pause (random) * 10.0) / 10.0);
    }
    std::shuffle (schedule.values.begin(), schedule.values.end(), random);
    return schedule;
}

juce::String jsonArray (const std::vector<double>& numbers)
{
    juce::Array<juce::var> array;
    for (const auto n : numbers)
        array.add (n);
    return juce::JSON::toString (juce::var (array), true);
}

// Finds the slider state the page's own drawbar uses: the bridge module the page imported is the same
// instance a dynamic import of its address returns, and the drawbar has a listener on it.
bool attachToPageSlider (kestrune::web::WebBrowserComponent& browser)
{
    evaluate (browser, "window.latencyBench = { ready: false };"
                       "import(new URL('js/juce/index.js', document.baseURI).href).then("
                       "  (bridge) => { window.latencyBench.state = bridge.getSliderState(" +
                           juce::JSON::toString (drawbarId) +
                           "); window.latencyBench.ready = true; },"
                           "  (error) => { window.latencyBench.error = String(error); });"
                           "''");
    const auto ready =
        "(() => { const b = window.latencyBench;"
        "  if (b.error) return 'error: ' + b.error;"
        "  if (! b.ready || b.state.properties.name === '') return 'waiting';"
        "  return b.state.valueChangedEvent.listeners.size > 0 ? 'ready' : 'not the page\\'s own state'; })()";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto answer = evaluate (browser, ready);
        if (answer == "ready")
            return true;
        if (answer != "waiting")
        {
            std::cerr << "the page's slider state: " << answer << "\n";
            return false;
        }
        pumpFor (0.1);
    }
    std::cerr << "the page's slider state never got its properties\n";
    return false;
}

// The smallest step by which the page's clock advances, over 200 ms of reading it in a loop.
double pageClockStep (kestrune::web::WebBrowserComponent& browser)
{
    const auto answer =
        juce::JSON::parse (evaluate (browser, "(() => { const end = performance.now() + 200;"
                                              "  let last = performance.now(), step = Infinity;"
                                              "  for (let t = last; t < end; t = performance.now())"
                                              "    if (t !== last) { step = Math.min(step, t - last); last = t; }"
                                              "  return JSON.stringify({ step }); })()"));
    return answer["step"].isDouble() || answer["step"].isInt() ? static_cast<double> (answer["step"]) : -1.0;
}

// How far the page's clock trails CLOCK_REALTIME. Its readings are cut down to its step, and so is
// its origin: a reading trails the moment it was taken by a constant amount, the same for every
// reading of the page (lagLow to lagHigh), plus up to one step.
struct PageClockLag
{
    double lagLow = -INFINITY, lagHigh = INFINITY, shortestRoundTrip = INFINITY;
    int checks = 0;

    // Whether every reading fits one such constant amount between 0 and a step (rounding instead of
    // cutting would put it half a step below 0; a different clock would fit none).
    bool consistent (double step) const
    {
        return checks == clockChecks && lagLow <= lagHigh && lagHigh >= -0.5 * step && lagLow <= step;
    }
};

// Asks the page for its clock reading between two readings of the native clock, several times: the
// reading was taken at some moment between the two.
PageClockLag measurePageClockLag (kestrune::web::WebBrowserComponent& browser, double step)
{
    PageClockLag result;
    for (int i = 0; i < clockChecks; ++i)
    {
        struct Answer
        {
            bool arrived = false;
            double page = NAN, end = 0.0;
        };
        auto answer = std::make_shared<Answer>();
        const auto start = wallClockMilliseconds();
        browser.evaluateJavascript ("performance.timeOrigin + performance.now()",
                                    [answer] (const kestrune::web::Transport::EvaluationResult& r)
                                    {
                                        answer->end = wallClockMilliseconds();
                                        answer->arrived = true;
                                        if (r.succeeded() &&
                                            (r.value.isDouble() || r.value.isInt() || r.value.isInt64()))
                                            answer->page = static_cast<double> (r.value);
                                    });
        if (! dispatchUntil ([&] { return answer->arrived; }, start + 5000.0) || std::isnan (answer->page))
            return result;
        // Taken at t in [start, end] and read as page, with t - page = constant + [0, step).
        result.lagLow = std::max (result.lagLow, start - answer->page - step);
        result.lagHigh = std::min (result.lagHigh, answer->end - answer->page);
        result.shortestRoundTrip = std::min (result.shortestRoundTrip, answer->end - start);
        ++result.checks;
        pumpFor (0.01);
    }
    return result;
}

// Starts the page's changes: one drag gesture on the drawbar, a change after each pause, each change's
// moment read just before the bridge sends it. Returns at once; the page runs the schedule on its own.
void startPageChanges (kestrune::web::WebBrowserComponent& browser, const Schedule& schedule)
{
    evaluate (browser, "(() => { const run = window.latencyBench, state = run.state;"
                       "  const values = " +
                           jsonArray (schedule.values) + ", pauses = " + jsonArray (schedule.pausesMs) +
                           ";"
                           "  run.sent = []; run.done = false;"
                           "  const change = (i) => { try {"
                           "    if (i === values.length) { state.sliderDragEnded(); run.done = true; return; }"
                           "    const time = performance.timeOrigin + performance.now();"
                           "    state.setNormalisedValue(values[i]);"
                           "    run.sent.push([time, state.getScaledValue()]);"
                           "    setTimeout(() => change(i + 1), i + 1 < values.length ? pauses[i + 1] : 0);"
                           "  } catch (error) { run.error = String(error); run.done = true; } };"
                           "  state.sliderDragStarted();"
                           "  setTimeout(() => change(0), pauses[0]);"
                           "  return ''; })()");
}

// The page's record of its changes, checked: as many as scheduled, each a pair of finite numbers.
std::optional<std::vector<TimedValue>> readPageChanges (kestrune::web::WebBrowserComponent& browser, int changes)
{
    for (int attempt = 0; attempt < 50 && evaluate (browser, "String(window.latencyBench.done)") != "true"; ++attempt)
        pumpFor (0.1);
    const auto record = juce::JSON::parse (
        evaluate (browser, "JSON.stringify({ error: window.latencyBench.error, sent: window.latencyBench.sent })"));
    if (record["error"].isString())
    {
        std::cerr << "the page's changes failed: " << record["error"].toString() << "\n";
        return std::nullopt;
    }
    const auto* sent = record["sent"].getArray();
    if (sent == nullptr || sent->size() != changes)
    {
        std::cerr << "the page recorded " << (sent == nullptr ? 0 : sent->size()) << " of " << changes << " changes\n";
        return std::nullopt;
    }
    std::vector<TimedValue> result;
    for (const auto& entry : *sent)
    {
        const auto* pair = entry.getArray();
        const auto finite = [] (const juce::var& v)
        { return (v.isDouble() || v.isInt() || v.isInt64()) && std::isfinite (static_cast<double> (v)); };
        if (pair == nullptr || pair->size() != 2 || ! finite ((*pair)[0]) || ! finite ((*pair)[1]))
        {
            std::cerr << "the page's record is not a list of [time, value] pairs\n";
            return std::nullopt;
        }
        result.push_back ({ static_cast<double> ((*pair)[0]), static_cast<double> ((*pair)[1]) });
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    const int changes = argc > 1 ? std::clamp (std::atoi (argv[1]), 10, 2000) : 200;
    const juce::String mode = argc > 2 ? argv[2] : "idle";
    const auto load = loadNamed (mode);
    const auto seed =
        static_cast<unsigned> (juce::SystemStats::getEnvironmentVariable ("BENCH_SEED", "1").getIntValue());
    if (! load)
    {
        std::cerr << "usage: kestrune_editor_latency_bench [changes] [idle | held | moving]\n";
        return 2;
    }
    if (! kestrune::web::findHelperExecutable().existsAsFile())
    {
        std::cerr << "no " << kestrune::web::findHelperExecutable().getFullPathName()
                  << ": build kestrune_editor_latency_bench_webview_helper, as bench/editor-latency does\n";
        return 2;
    }
    kestrune::host::prepareXlibForThreads();
    juce::ScopedJuceInitialiser_GUI juce;
    kestrune::host::ignoreHarmlessXErrors();

    KestruneAudioProcessor processor;
    setUpSound (processor, *load);
    processor.editorScale = 1.0f;
    RealTimePlayer player (processor, *load);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* browser = showEditorAndWaitForPage (*editor);
    if (browser == nullptr)
        return 1;
    if (! attachToPageSlider (*browser))
        return 1;
    pumpFor (1.0); // the page's first paint and the first display events

    const auto step = pageClockStep (*browser);
    const auto lag = measurePageClockLag (*browser, std::max (step, 0.0));
    std::cout << juce::String::formatted (
                     "page clock (performance.timeOrigin + performance.now()): steps of %.3f ms; it trails "
                     "CLOCK_REALTIME by %.2f to %.2f ms plus up to one step (%d round trips, shortest %.2f ms)",
                     step, lag.lagLow, lag.lagHigh, lag.checks, lag.shortestRoundTrip)
              << "\n";
    if (step <= 0.0 || ! lag.consistent (step))
    {
        std::cerr << "the page's clock does not follow CLOCK_REALTIME: no figure\n";
        return 1;
    }

    auto& parameter = *processor.parameters.getParameter (drawbarId);
    const auto schedule = makeSchedule (changes, seed);
    ParameterArrivals arrivals (processor, parameter);
    const auto started = wallClockMilliseconds();
    startPageChanges (*browser, schedule);
    double scheduledMs = 0.0;
    for (const auto pause : schedule.pausesMs)
        scheduledMs += pause;
    dispatchUntil ([&] { return arrivals.count() >= changes; }, started + scheduledMs + 5000.0);
    const auto taken = arrivals.values();

    const auto sent = readPageChanges (*browser, changes);
    if (! sent)
        return 1;

    const auto& range = parameter.getNormalisableRange();
    const auto matched = matchChanges (*sent, taken, std::max (0.5 * static_cast<double> (range.interval), 1.0e-6));
    std::cout << "load: " << mode << ", drawbar " << drawbarId << ", seed " << seed << ", pauses " << shortestPauseMs
              << "-" << longestPauseMs << " ms, " << (sent->back().time - sent->front().time) / 1000.0
              << " s from the first change to the last\n"
              << "changes made by the page: " << changes << ", arrived: " << matched.latencies.size()
              << ", never arrived: " << matched.neverArrived << ", unexpected values: " << matched.unexpected << "\n"
              << "listener thread: message thread for "
              << static_cast<int> (taken.size()) - arrivals.countOffMessageThread() << " of " << taken.size()
              << " values\n";
    if (! matched.latencies.empty())
    {
        const auto& l = matched.latencies;
        std::cout << juce::String::formatted (
                         "latency (ms): median %.2f, 90th percentile %.2f, 99th percentile %.2f, max %.2f (min %.2f)",
                         percentile (l, 50), percentile (l, 90), percentile (l, 99), percentile (l, 100),
                         *std::min_element (l.begin(), l.end()))
                  << "\n";
    }

    std::cout << "load average (1, 5, 15 min): "
              << juce::File ("/proc/loadavg")
                     .loadFileAsString()
                     .upToLastOccurrenceOf (" ", false, false)
                     .upToLastOccurrenceOf (" ", false, false)
              << "\n";

    editor->removeFromDesktop();
    editor.reset();
    return matched.neverArrived == 0 && matched.unexpected == 0 ? 0 : 1;
}
