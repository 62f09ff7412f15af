/*
 * Checks what the processor reports to a host about itself: name, its single program, tail length,
 * MIDI capabilities, latency and bus layout. The bus test feeds a table of proposed layouts to
 * isBusesLayoutSupported. It then confirms that setBusesLayout applies a supported layout and
 * keeps the current one when it refuses another. layout and outputOnly build proposals with and
 * without an input bus.
 */
#include "KestruneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layout (Set input, Set output)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (input);
    l.outputBuses.add (output);
    return l;
}

juce::AudioProcessor::BusesLayout outputOnly (Set output)
{
    juce::AudioProcessor::BusesLayout l;
    l.outputBuses.add (output);
    return l;
}

TEST (Processor, AnswersTheHostWithItsFixedProperties)
{
    KestruneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Kestrune");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsMPE());

    // Selecting or renaming a program with any index leaves the single program current and
    // unnamed.
    processor.setCurrentProgram (5);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 99 lies far beyond the one program, yet asking for its name must still give an empty
    // string.
    for (int index : { 0, 3, 99 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty()) << index;

    // Latency is read after prepareToPlay, so a value set during preparation would show here.
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (Processor, HasOneStereoOutputBusAndNoInput)
{
    KestruneAudioProcessor processor;
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (Processor, BusRuleAcceptsMonoOrStereoOutputWithoutInput)
{
    KestruneAudioProcessor processor;
    // Among these cases, only a mono or stereo output is accepted, and a disabled input counts as
    // no input. Any enabled input, a single discrete channel, a disabled output or no bus at all
    // is refused.
    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout proposed;
        bool supported;
    } cases[] = {
        { "mono out", outputOnly (Set::mono()), true },
        { "stereo out", outputOnly (Set::stereo()), true },
        { "stereo out, disabled input", layout (Set::disabled(), Set::stereo()), true },
        { "stereo in and out", layout (Set::stereo(), Set::stereo()), false },
        { "mono in, mono out", layout (Set::mono(), Set::mono()), false },
        { "5.1 out", outputOnly (Set::create5point1()), false },
        { "left channel only", outputOnly (Set::discreteChannels (1)), false },
        { "disabled output", outputOnly (Set::disabled()), false },
        { "no buses at all", juce::AudioProcessor::BusesLayout {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.proposed), c.supported) << c.what;

    EXPECT_TRUE (processor.setBusesLayout (outputOnly (Set::mono())));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
    // The refused 5.1 layout leaves in place the mono layout set just before, so a failed set does
    // not change the bus.
    EXPECT_FALSE (processor.setBusesLayout (outputOnly (Set::create5point1())));
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 1);
}
} // namespace
