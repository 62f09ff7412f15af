/*
 * Loads one VST3 plug-in from a bundle and gives the rest of the tool its instance, description
 * and load error. The constructor creates the instance. applyStartOptions then sets parameters and
 * restores saved state from files, and saveStateTo writes the plug-in's state back out. printInfo
 * reports the description, buses, supported output layouts and parameters as "key: value" lines.
 * Every method except the constructor and the accessors expects instance() to be non-null.
 */
#include "HostSession.h"

#include <iostream>

namespace kestrune::host
{
namespace
{
using Set = juce::AudioChannelSet;

const char* yesNo (bool b)
{
    return b ? "yes" : "no";
}

bool supportsOutputLayout (juce::AudioPluginInstance& plugin, const Set& output)
{
    // The layout is a copy, and only its first output bus is replaced, so the plug-in's own layout
    // stays as it is; the call only asks whether the layout would be accepted.
    auto layout = plugin.getBusesLayout();
    if (layout.outputBuses.isEmpty())
        return false;
    layout.outputBuses.getReference (0) = output;
    return plugin.checkBusesLayoutSupported (layout);
}

// The plug-in's own state bytes, wrapped the way the framework's VST3 hosting stores a component state.
juce::MemoryBlock hostStateFromProcessorState (const juce::MemoryBlock& processorState)
{
    // The processor's bytes become base64 text inside an IComponent element, and copyXmlToBinary
    // turns that XML into the binary block that setStateInformation expects from this hosting.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

bool readFile (const juce::File& file, juce::MemoryBlock& data, juce::String& message)
{
    // An empty file counts as a failure as well, so a state is never set from zero bytes.
    if (! file.loadFileAsData (data) || data.isEmpty())
    {
        message = "cannot read " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace

HostSession::HostSession (const juce::File& bundle, double sampleRate, int blockSize)
{
    // The manager owns the format, and because it is the only one added it is index 0 below.
    formats.addFormat (new juce::VST3PluginFormat());
    auto& vst3 = *formats.getFormat (0);

    if (! bundle.exists())
    {
        loadError = "no such bundle: " + bundle.getFullPathName();
        return;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        loadError = "no VST3 plug-in class found in " + bundle.getFullPathName();
        return;
    }

    // When a bundle holds several classes, only the first one found is loaded.
    pluginDescription = *found[0];
    plugin = formats.createPluginInstance (pluginDescription, sampleRate, blockSize, loadError);
    // createPluginInstance normally fills loadError itself; this gives a null result a message
    // when it left none.
    if (plugin == nullptr && loadError.isEmpty())
        loadError = "the plug-in could not be created";
}

bool HostSession::applyStartOptions (const Options& options, juce::String& message)
{
    const auto& params = plugin->getParameters();
    for (const auto& [index, value] : options.parameterSettings)
    {
        // A --set index outside the parameter list stops the whole call before any state file is
        // read; settings applied before it stay applied.
        if (index < 0 || index >= params.size())
        {
            message = "no parameter with index " + juce::String (index);
            return false;
        }
        auto* parameter = params[index];
        // The begin and end calls around each value make it arrive as one complete edit, the way a
        // user's change would.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (value);
        parameter->endChangeGesture();
    }

    // One buffer serves both files, and readFile replaces its contents each time.
    juce::MemoryBlock data;
    if (options.loadState)
    {
        if (! readFile (*options.loadState, data, message))
            return false;
        plugin->setStateInformation (data.getData(), static_cast<int> (data.getSize()));
    }

    // This runs after --load-state, so when both options are given this state is the one set last.
    if (options.loadProcessorState)
    {
        if (! readFile (*options.loadProcessorState, data, message))
            return false;
        const auto hostState = hostStateFromProcessorState (data);
        plugin->setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
    }
    return true;
}

bool HostSession::saveStateTo (const juce::File& file, juce::String& message)
{
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    // An empty state counts as a failure just like a write error, so the file is never replaced
    // with zero bytes.
    if (state.isEmpty() || ! file.replaceWithData (state.getData(), state.getSize()))
    {
        message = "cannot save the state to " + file.getFullPathName();
        return false;
    }
    return true;
}

void HostSession::printInfo (std::ostream& out) const
{
    const auto& d = pluginDescription;
    out << "name: " << d.name << "\n"
        << "vendor: " << d.manufacturerName << "\n"
        << "version: " << d.version << "\n"
        << "category: " << d.category << "\n"
        << "format: " << d.pluginFormatName << "\n"
        << "instrument: " << yesNo (d.isInstrument) << "\n"
        << "accepts-midi: " << yesNo (plugin->acceptsMidi()) << "\n"
        << "produces-midi: " << yesNo (plugin->producesMidi()) << "\n"
        << "latency-samples: " << plugin->getLatencySamples() << "\n"
        << "tail-seconds: " << plugin->getTailLengthSeconds() << "\n"
        << "has-editor: " << yesNo (plugin->hasEditor()) << "\n";

    for (const bool isInput : { true, false })
    {
        const auto* kind = isInput ? "input" : "output";
        out << kind << "-buses: " << plugin->getBusCount (isInput) << "\n";
        for (int i = 0; i < plugin->getBusCount (isInput); ++i)
        {
            const auto* bus = plugin->getBus (isInput, i);
            // The channel count comes from the bus's default layout, not the layout currently in
            // use.
            out << kind << "-bus " << i << ": \"" << bus->getName() << "\" channels " << bus->getDefaultLayout().size()
                << " enabled " << yesNo (bus->isEnabled()) << "\n";
        }
    }

    auto& instance = *plugin;
    // Each probe asks about one layout on the first output bus and leaves the plug-in unchanged. A
    // plug-in with no output bus is reported as refusing all three.
    out << "mono-output: " << (supportsOutputLayout (instance, Set::mono()) ? "supported" : "refused") << "\n"
        << "stereo-output: " << (supportsOutputLayout (instance, Set::stereo()) ? "supported" : "refused") << "\n"
        << "surround-output: " << (supportsOutputLayout (instance, Set::create5point1()) ? "supported" : "refused")
        << "\n";

    const auto& params = plugin->getParameters();
    out << "parameters: " << params.size() << "\n";
    for (auto* p : params)
    {
        // getName is limited to 256 characters. default and value are the parameter's normalised
        // values, while text is the current value as the plug-in formats it.
        out << "param " << p->getParameterIndex() << ": \"" << p->getName (256) << "\" label=\"" << p->getLabel()
            << "\" default=" << p->getDefaultValue() << " value=" << p->getValue() << " text=\""
            << p->getCurrentValueAsText() << "\" steps=" << p->getNumSteps() << "\n";
    }
}
} // namespace kestrune::host
