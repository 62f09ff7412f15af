#include "CommandLine.h"
#include "EditorCommand.h"
#include "HostSession.h"
#include "PhraseBuilder.h"
#include "Render.h"
#include "X11Support.h"

#include <cmath>
#include <iomanip>
#include <iostream>

namespace
{
using namespace kestrune::host;

juce::String decibels (double gain)
{
    return gain > 0.0 ? juce::String (20.0 * std::log10 (gain), 1) + " dBFS" : juce::String ("-inf dBFS");
}

int fail (const juce::String& message)
{
    std::cerr << "kestrune-host: " << message << "\n";
    return 1;
}

int runRender (juce::AudioPluginInstance& plugin, const Options& options)
{
    juce::MidiMessageSequence sequence = defaultPhrase();
    juce::String error;
    if (options.midiFile && ! readMidiFile (*options.midiFile, sequence, error))
        return fail (error);

    RenderSummary summary;
    if (! renderToWav (plugin, sequence, options, summary, error))
        return fail (error);

    std::cout << options.output.getFileName() << ": " << summary.samples << " samples at " << options.sampleRate
              << " Hz, " << options.channels << " ch, peak " << decibels (summary.peak) << ", RMS "
              << decibels (summary.rms) << (summary.peak == 0.0f ? " (silent)" : "")
              << (summary.hasNonFinite ? " (NON-FINITE SAMPLES)" : "") << "\n";
    return summary.hasNonFinite ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // Windows are opened from more than one thread's point of view (the plug-in and its editor).
    if (argc > 1 && juce::String (argv[1]) == "editor")
        prepareXlibForThreads();

    const juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto options = parseCommandLine (args, error);
    if (! options)
    {
        std::cerr << "kestrune-host: " << error << "\n" << usage();
        return 2;
    }

    HostSession session (options->bundle, options->sampleRate, options->blockSize);
    if (session.instance() == nullptr)
        return fail (session.error());

    if (! session.applyStartOptions (*options, error))
        return fail (error);

    int result = 0;
    if (options->command == "info")
        session.printInfo (std::cout);
    else if (options->command == "editor")
        result = runEditorCommand (*session.instance(), *options, std::cout, std::cerr);
    else
        result = runRender (*session.instance(), *options);

    if (result == 0 && options->saveState && ! session.saveStateTo (*options->saveState, error))
        return fail (error);
    return result;
}
