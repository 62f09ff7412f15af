#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor runs on the message thread: the tests run on it, with the framework initialised.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
