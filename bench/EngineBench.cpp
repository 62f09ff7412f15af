// Speed and memory of the synthesis engine. Run through scripts/bench; the summary at the end gives the
// rebuild speed-up and the engine's share of one core.

#include "AdditiveVoice.h"
#include "HarmonicRows.h"
#include "KestruneAudioProcessor.h"
#include "ParamIDs.h"
#include "StraightforwardWavetable.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
namespace ID = Kestrune::ParamIDs;

// Fills frameA with 1 and frameB with 1/(k+1), so k = 0 gives 1 and k = 3 gives 0.25, and the two
// frames differ at every index but the first. The fixed fractions for scan and decay let every
// rebuild benchmark start from the same spectrum.
straightforward::Spectrum fullSpectrum()
{
    straightforward::Spectrum s;
    s.frameA.fill (1.0f);
    for (std::size_t k = 0; k < s.frameB.size(); ++k)
        s.frameB[k] = 1.0f / static_cast<float> (k + 1);
    s.scan = 0.37f;
    s.decayCoefficient = 0.21f;
    s.decayProgress = 0.4f;
    return s;
}

// Every rebuild computes the same levels; they differ in how the table is summed.
using RowSum = void (*) (const float*, float, float*) noexcept;

// Each iteration computes the levels with straightforward::levelsOf, as the reference does, and
// hands them with that call's float result to the chosen row sum. Only the summing step differs
// between these runs and rebuild/straightforward.
void rebuildOurs (benchmark::State& state, RowSum sumRows)
{
    auto spectrum = fullSpectrum();
    straightforward::Levels levels {};
    straightforward::Table table {};
    // Called once before the timed loop, so whatever that first call does falls outside the
    // measured iterations.
    Kestrune::harmonicSineRow (1);
    for (auto _ : state)
    {
        // Changing scan by a tiny step every iteration changes the input, so the compiler cannot
        // treat the rebuild as loop-invariant and hoist it out of the loop.
        spectrum.scan += 1e-6f;
        sumRows (levels.data(), straightforward::levelsOf (spectrum, levels), table.data());
        // DoNotOptimize and ClobberMemory make the table's stores count as observed, so the
        // summing is not removed as dead code.
        benchmark::DoNotOptimize (table.data());
        benchmark::ClobberMemory();
    }
}
// The Name override gives the run the exact name printSummary looks up; the captured pointer
// becomes sumRows.
BENCHMARK_CAPTURE (rebuildOurs, chosen, &Kestrune::sumHarmonicRows)->Name ("rebuild/ours");
// What processors without wide vectors run.
BENCHMARK_CAPTURE (rebuildOurs, baseline, &Kestrune::sumHarmonicRowsBaseline)->Name ("rebuild/ours-baseline");

void rebuildStraightforward (benchmark::State& state)
{
    auto spectrum = fullSpectrum();
    straightforward::Levels levels {};
    straightforward::Table table {};
    for (auto _ : state)
    {
        spectrum.scan += 1e-6f;
        straightforward::rebuild (spectrum, levels, table);
        benchmark::DoNotOptimize (table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (rebuildStraightforward)->Name ("rebuild/straightforward");

// The value is in the parameter's own units; convertTo0to1 maps it to the normalised range that
// setValueNotifyingHost expects.
void setParameter (KestruneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A prepared processor with all drawbars up, the scan LFO at depth 0.7 and 5 Hz and spectral decay 0.6.
std::unique_ptr<KestruneAudioProcessor> makeBenchProcessor (double sampleRate, int blockSize)
{
    auto processor = std::make_unique<KestruneAudioProcessor>();
    for (const char* id : ID::partials)
        setParameter (*processor, id, 1.0f);
    setParameter (*processor, ID::scanLfoDepth, 0.7f);
    setParameter (*processor, ID::scanLfoRate, 5.0f);
    setParameter (*processor, ID::spectralDecay, 0.6f);
    // Called after every parameter is set, so the processor is prepared with the bench settings
    // already in place.
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Sixteen held voices with those settings.
void engineBlock (benchmark::State& state)
{
    // Each Args pair below supplies the sample rate as range(0) and the block size as range(1).
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    auto processor = makeBenchProcessor (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Notes 48 to 63 are sixteen note-ons at velocity 100, all at sample 0.
    for (int note = 48; note < 64; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)), 0);
    // One untimed block consumes the note-ons; clearing the MIDI buffer afterwards keeps the timed
    // blocks from retriggering notes, so they measure held voices only.
    processor->processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Reported so a run in which nothing sounded after the loop (counter 0) can be told apart from
    // one with voices running.
    state.counters["sounding"] = processor->anyVoiceSounding.load() ? 1.0 : 0.0;
    state.SetLabel (std::to_string (static_cast<int> (sampleRate)) + " Hz, " + std::to_string (blockSize) + " samples");
}
// Run names become "engine/processBlock/<rate>/<size>", the form printSummary parses with sscanf.
// MinTime 0.5 makes each pair run for at least half a second.
BENCHMARK (engineBlock)
    ->Name ("engine/processBlock")
    ->Args ({ 48000, 1 })
    ->Args ({ 48000, 16 })
    ->Args ({ 48000, 32 })
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 128 })
    ->Args ({ 48000, 512 })
    ->Args ({ 96000, 128 })
    ->Args ({ 192000, 1 })
    ->Args ({ 192000, 16 })
    ->Args ({ 192000, 32 })
    ->MinTime (0.5);

// The same settings with nothing sounding: what every block costs before any voice runs (parameter reads,
// voice hand-over, display data, gain, cleaning and scope). A one-sample block is almost all fixed cost.
void idleBlock (benchmark::State& state)
{
    const double sampleRate = static_cast<double> (state.range (0));
    const int blockSize = static_cast<int> (state.range (1));

    auto processor = makeBenchProcessor (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // No note-ons are ever sent here, so the sounding counter shows whether anything sounded
    // anyway.
    for (auto _ : state)
    {
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["sounding"] = processor->anyVoiceSounding.load() ? 1.0 : 0.0;
}
BENCHMARK (idleBlock)->Name ("engine/idleBlock")->Args ({ 48000, 1 })->Args ({ 48000, 32 })->MinTime (0.5);

// Keeps every run's CPU time per iteration so that the summary can compare them.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // With repetitions the fastest one counts: on a shared machine the others mostly measure the neighbours.
        for (const auto& run : runs)
        {
            // Skips aggregate rows (mean, median, deviation) that repetitions add, so only real
            // runs compete for the minimum.
            if (run.run_type != Run::RT_Iteration)
                continue;
            const auto name = run.run_name.str();
            // No time unit is set for these benchmarks, so this is nanoseconds per iteration,
            // which the summary divides by 1000 to print microseconds.
            const double cpu = run.GetAdjustedCPUTime();
            const auto known = cpuNanoseconds.find (name);
            if (known == cpuNanoseconds.end() || cpu < known->second)
                cpuNanoseconds[name] = cpu;
        }
        // Still forwards the runs, so the usual console table prints before the summary.
        ConsoleReporter::ReportRuns (runs);
    }

    std::map<std::string, double> cpuNanoseconds;
};

void printSummary (const std::map<std::string, double>& cpu)
{
    std::printf ("\nSummary (CPU time on one thread; the fastest repetition)\n");
    const auto ours = cpu.find ("rebuild/ours"), reference = cpu.find ("rebuild/straightforward");
    const auto baseline = cpu.find ("rebuild/ours-baseline");
    // Printed only when all three rebuild runs exist; a benchmark filter can leave one out.
    // Speed-up is reference over ours, for example 8000 ns against 1000 ns gives 8.0x.
    if (ours != cpu.end() && reference != cpu.end() && baseline != cpu.end())
        std::printf ("  rebuild, 16 harmonics: ours %.2f us (%.1fx faster), without wide vectors %.2f us (%.1fx "
                     "faster), straightforward %.2f us\n",
                     ours->second / 1000.0, reference->second / ours->second, baseline->second / 1000.0,
                     reference->second / baseline->second, reference->second / 1000.0);

    // The map is sorted by name, so the lines come out in string order. sscanf returns 2 only for
    // names matching the pattern, which filters this loop to the idle runs.
    for (const auto& [name, nanoseconds] : cpu)
    {
        int sampleRate = 0, blockSize = 0;
        if (std::sscanf (name.c_str(), "engine/idleBlock/%d/%d", &sampleRate, &blockSize) == 2)
            std::printf ("  engine, nothing sounding, %d Hz, %3d samples: %.3f us per block%s\n", sampleRate, blockSize,
                         nanoseconds / 1000.0, blockSize == 1 ? " (the fixed cost; goal under 1 us)" : "");
    }
    for (const auto& [name, nanoseconds] : cpu)
    {
        int sampleRate = 0, blockSize = 0;
        if (std::sscanf (name.c_str(), "engine/processBlock/%d/%d", &sampleRate, &blockSize) != 2)
            continue;
        // Block length in nanoseconds: 32 samples at 48000 Hz is 666,667 ns. A 10,000 ns block is
        // then 1.50 % of one core and a real-time factor of 67.
        const double blockNanoseconds = 1e9 * blockSize / sampleRate;
        std::printf ("  engine, 16 voices, %6d Hz, %3d samples: %.2f us per block, %.2f %% of one core, "
                     "real-time factor %.0f%s\n",
                     sampleRate, blockSize, nanoseconds / 1000.0, 100.0 * nanoseconds / blockNanoseconds,
                     blockNanoseconds / nanoseconds, sampleRate == 48000 && blockSize == 32 ? " (goal under 2 %)" : "");
    }

    // Sizes come from sizeof plus the 1025 floats added explicitly for the sine table, so other
    // heap memory the objects own is not included.
    const std::size_t voices = 16 * sizeof (AdditiveVoice);
    const std::size_t sineTable = sizeof (juce::dsp::LookupTableTransform<float>) + 1025 * sizeof (float);
    const auto rows = static_cast<std::size_t> (Kestrune::harmonicRowsBytes());
    std::printf ("  memory: processor object %zu bytes, its 16 voices %zu bytes (%zu each), plus the mono "
                 "scratch of one block\n",
                 sizeof (KestruneAudioProcessor), voices, sizeof (AdditiveVoice));
    std::printf ("  process-wide tables: sine table %zu bytes, harmonic rows %zu bytes, together %zu bytes\n",
                 sineTable, rows, sineTable + rows);
}
} // namespace

// Initialize consumes the benchmark flags; any argument left over ends the program with 1. The
// summary prints after Shutdown, from the minima the reporter kept.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    printSummary (reporter.cpuNanoseconds);
    return 0;
}
