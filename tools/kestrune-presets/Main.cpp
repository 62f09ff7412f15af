/*
 * A command-line tool for the factory presets. With --list it prints each preset name on its own
 * line. With NAME and OUTPUT it builds a fresh processor, applies that preset, and writes the
 * processor's state bytes to OUTPUT, which is resolved against the current directory when
 * relative. It exits with 2 for bad usage, 1 for an unknown name or a failed write, and 0
 * otherwise.
 */
#include "FactoryPresets.h"
#include "KestruneAudioProcessor.h"

#include <iostream>

// kestrune-presets --list
// kestrune-presets NAME OUTPUT   writes the processor state after applying the preset NAME
int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto names = Kestrune::factoryPresetNames();

    if (argc == 2 && juce::String (argv[1]) == "--list")
    {
        for (const auto& name : names)
            std::cout << name << "\n";
        return 0;
    }

    if (argc != 3)
    {
        std::cerr << "usage: kestrune-presets --list | kestrune-presets NAME OUTPUT\n";
        return 2;
    }

    const auto name = juce::String::fromUTF8 (argv[1]);
    // The name must match one of the listed names exactly, since contains compares
    // case-sensitively.
    if (! names.contains (name))
    {
        std::cerr << "no factory preset named \"" << name << "\"\n";
        return 1;
    }

    KestruneAudioProcessor processor;
    processor.applyFactoryPreset (name);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[2])));
    if (! output.replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
