/*
 * Drives the processor from its own thread as an audio device would. The constructor prepares the
 * processor and starts run. Run feeds blocks and MIDI at the clock's pace until the destructor
 * sets stop, joins the thread and releases resources. setUpSound is a separate one-off parameter
 * setup used only by the moving load.
 */
#include "ProcessorPlayer.h"

#include "ParamIDs.h"

#include <chrono>
#include <unistd.h>

namespace kestrune::bench
{
namespace
{
void setParameter (KestruneAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    // The value is given in the parameter's own range and converted to 0..1 for the host-notifying
    // setter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

std::optional<Load> loadNamed (const juce::String& name)
{
    if (name == "idle")
        return Load::idle;
    if (name == "held")
        return Load::held;
    if (name == "moving")
        return Load::moving;
    return std::nullopt;
}

void setUpSound (KestruneAudioProcessor& processor, Load load)
{
    namespace ID = Kestrune::ParamIDs;

    if (load != Load::moving)
        return;
    for (const char* id : ID::partials)
        setParameter (processor, id, 1.0f);
    setParameter (processor, ID::scanLfoDepth, 0.7f);
    setParameter (processor, ID::scanLfoRate, 5.0f);
    setParameter (processor, ID::spectralDecay, 0.6f);
}

RealTimePlayer::RealTimePlayer (KestruneAudioProcessor& processorToPlay, Load loadToPlay)
    : processor (processorToPlay)
    , load (loadToPlay)
{
    // The processor is prepared before the thread starts, so run never processes an unprepared
    // block.
    processor.prepareToPlay (sampleRate, blockSize);
    thread = std::thread ([this] { run(); });
}

RealTimePlayer::~RealTimePlayer()
{
    stop = true;
    thread.join();
    processor.releaseResources();
}

void RealTimePlayer::run()
{
    id = static_cast<pid_t> (gettid());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
    auto next = std::chrono::steady_clock::now();
    const int notes[] = { 45, 52, 57, 60, 64, 69, 55, 48 };
    // At 48 kHz a period is 24000 samples and a note is held for 19200, so each note sounds 0.4 s
    // of every 0.5 s. The eight notes repeat every 4 s.
    const auto period = static_cast<long long> (0.5 * sampleRate), held = static_cast<long long> (0.4 * sampleRate);

    for (long long sample = 0; ! stop; sample += blockSize)
    {
        midi.clear();
        if (load == Load::held && sample == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
        if (load == Load::moving)
            for (int offset = 0; offset < blockSize; ++offset)
            {
                const auto at = sample + offset;
                const auto note = notes[(at / period) % 8];
                if (at % period == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), offset);
                if (at % period == held)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), offset);
            }
        processor.processBlock (buffer, midi);

        // Each deadline is advanced from the previous one, not from now, so processing time does
        // not make the pace drift. A block lasts 128/48000 s, about 2.67 ms.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
        std::this_thread::sleep_until (next);
    }
}
} // namespace kestrune::bench
