// Entry point of the end-to-end tests: a JUCE GUI environment on the test display.

#include "E2eSupport.h"
#include "X11Support.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    kestrune::host::prepareXlibForThreads();
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juce;
    kestrune::host::ignoreHarmlessXErrors();
    return RUN_ALL_TESTS();
}
