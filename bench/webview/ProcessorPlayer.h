#pragma once

#include "KestruneAudioProcessor.h"

#include <atomic>
#include <optional>
#include <sys/types.h>
#include <thread>

// The processor played on a thread of its own as an audio device would, for the editor benches.
namespace kestrune::bench
{
// "idle": nothing plays (the blocks still run, as in a host). "held": one note held from the start,
// the default sound. "moving": every drawbar up, the scan LFO at depth 0.7 and 5 Hz, spectral decay 0.6,
// and a new note every 0.5 s (held 0.4 s), so the levels, their glow and the trace all keep changing.
enum class Load
{
    idle,
    held,
    moving
};

// The load of that name ("idle", "held", "moving"), or nothing.
std::optional<Load> loadNamed (const juce::String& name);

// Sets the parameters the load plays with (only "moving" changes any).
void setUpSound (KestruneAudioProcessor& processor, Load load);

// Plays the processor in 128-sample blocks at 48 kHz, paced by the clock like an audio device, from
// construction to destruction.
class RealTimePlayer
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 128;

    RealTimePlayer (KestruneAudioProcessor& processorToPlay, Load loadToPlay);
    ~RealTimePlayer();

    RealTimePlayer (const RealTimePlayer&) = delete;
    RealTimePlayer& operator= (const RealTimePlayer&) = delete;

    // The audio thread's id, once it runs (0 before).
    pid_t threadId() const
    {
        return id.load();
    }

private:
    void run();

    KestruneAudioProcessor& processor;
    Load load;
    std::atomic<bool> stop { false };
    std::atomic<pid_t> id { 0 };
    std::thread thread;
};
} // namespace kestrune::bench
