// Entry point of the editor's end-to-end tests: a framework GUI environment on the test display,
// which run-under-xvfb provides.

#include "X11Support.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    kestrune::host::prepareXlibForThreads();
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI framework;
    kestrune::host::ignoreHarmlessXErrors();
    return RUN_ALL_TESTS();
}
