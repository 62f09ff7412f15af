#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The process tests need the message loop (writes that do not fit the pipe finish from a timer).
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
