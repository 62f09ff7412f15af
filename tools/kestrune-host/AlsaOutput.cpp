/*
 * Opens the default ALSA playback device for interleaved 32-bit float samples with 60 ms of
 * latency, and plays each block by interleaving its channels and writing until all frames are
 * taken. open returns nothing, with ALSA's error text, when opening or configuring fails, closing
 * the device if it had been opened. The destructor drops frames still queued and closes the
 * device.
 */
#include "AlsaOutput.h"

#include <alsa/asoundlib.h>

namespace kestrune::host
{
namespace
{
snd_pcm_t* device (void* pcm)
{
    return static_cast<snd_pcm_t*> (pcm);
}

// Requested device latency, in microseconds: 60000 is 60 ms.
constexpr unsigned int latencyMicroseconds = 60000;

// ALSA prints its own lines for a missing device; the caller reports the reason once.
void quietAlsaError (const char*, int, const char*, int, const char*, ...) {}
} // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::open (double sampleRate, int channels, juce::String& error)
{
    // Installed before the open call, so ALSA's own messages about a missing device are never
    // printed.
    snd_lib_error_set_handler (quietAlsaError);
    snd_pcm_t* pcm = nullptr;
    auto result = snd_pcm_open (&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
    if (result >= 0)
        result = snd_pcm_set_params (pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                                     static_cast<unsigned int> (channels), static_cast<unsigned int> (sampleRate), 1,
                                     latencyMicroseconds);
    if (result < 0)
    {
        error = snd_strerror (result);
        if (pcm != nullptr)
            snd_pcm_close (pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaOutput> (new AlsaOutput (pcm, channels));
}

AlsaOutput::AlsaOutput (void* device, int channelCount)
    : pcm (device)
    , channels (channelCount)
{
}

AlsaOutput::~AlsaOutput()
{
    // Dropping discards queued frames instead of waiting for them to play out.
    snd_pcm_drop (device (pcm));
    snd_pcm_close (device (pcm));
}

bool AlsaOutput::write (const juce::AudioBuffer<float>& block)
{
    const auto frames = block.getNumSamples();
    interleaved.resize (static_cast<size_t> (frames * channels));
    for (int channel = 0; channel < channels; ++channel)
    {
        // A block with fewer channels repeats its last one: a mono block on a stereo device sends
        // channel 0 to both.
        const auto* source = block.getReadPointer (juce::jmin (channel, block.getNumChannels() - 1));
        for (int i = 0; i < frames; ++i)
            interleaved[static_cast<size_t> (i * channels + channel)] = source[i];
    }

    snd_pcm_sframes_t written = 0;
    // snd_pcm_writei may take fewer frames than offered; written counts frames, so the float
    // offset is written * channels.
    while (written < frames)
    {
        const auto result = snd_pcm_writei (device (pcm), interleaved.data() + written * channels,
                                            static_cast<snd_pcm_uframes_t> (frames - written));
        if (result < 0)
        {
            // An underrun (the host was late) or a suspend: recover once, else give up on sound.
            if (snd_pcm_recover (device (pcm), static_cast<int> (result), 1) < 0)
                return false;
            continue;
        }
        // A positive result is the number of frames accepted.
        written += result;
    }
    return true;
}
} // namespace kestrune::host
