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
    // The editor's windows are driven from two threads: this program's and the message thread of
    // the plug-in's own copy of the framework. Without a window manager harmless X errors come up,
    // and the handler must be in place before the plug-in loads: the plug-in saves and restores
    // whatever handler it finds around its own X calls.
    const bool opensWindows = argc > 1 && juce::String (argv[1]) == "editor";
    if (opensWindows)
        prepareXlibForThreads();

    const juce::ScopedJuceInitialiser_GUI framework;
    if (opensWindows)
        ignoreHarmlessXErrors();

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
