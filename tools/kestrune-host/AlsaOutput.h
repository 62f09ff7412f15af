#pragma once

#include "RealTimeRenderer.h"

#include <memory>
#include <vector>

namespace kestrune::host
{
// The default ALSA playback device (on a desktop usually the sound server behind it), fed with
// interleaved 32-bit float blocks; ALSA converts the format and rate when the device needs it.
class AlsaOutput : public AudioSink
{
public:
    // Nothing, with a reason in error, when there is no device to play on.
    static std::unique_ptr<AlsaOutput> open (double sampleRate, int channels, juce::String& error);
    ~AlsaOutput() override;

    bool write (const juce::AudioBuffer<float>& block) override;

private:
    AlsaOutput (void* pcm, int channels);

    void* pcm; // snd_pcm_t, kept out of this header
    const int channels;
    std::vector<float> interleaved;
};
} // namespace kestrune::host
