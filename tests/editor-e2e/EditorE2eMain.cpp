// Entry point of the editor's end-to-end tests: a framework GUI environment on the test display,
// which run-under-xvfb provides.

#include "X11Support.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS(); // listing happens at build time, with no display of its own

    kestrune::host::prepareXlibForThreads();

    juce::ScopedJuceInitialiser_GUI framework;
    kestrune::host::ignoreHarmlessXErrors();
    return RUN_ALL_TESTS();
}
