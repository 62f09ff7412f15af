/*
 * Turns the tool's arguments into Options: the command and the bundle come first, then the options
 * are read in order, each either a switch or taking the next argument as its value, and ranges are
 * checked once all are read. Relative paths resolve against the current working directory at the
 * time of parsing. On any failure error holds a message and nothing is returned; usage() gives the
 * matching help text.
 */
#include "CommandLine.h"

namespace kestrune::host
{
namespace
{
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// "3=0.5" gives {3, 0.5}; "=0.5", "3=", "-1=0.5" and "3=1.5" fail, the last because the value lies
// outside 0 to 1.
bool parseSetting (const juce::String& text, std::pair<int, float>& setting)
{
    const auto index = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    // upToFirstOccurrenceOf returns the whole text when there is no "=", so its presence is
    // checked separately.
    if (! text.contains ("=") || ! index.containsOnly ("0123456789") || index.isEmpty() || value.isEmpty())
        return false;
    setting = { index.getIntValue(), value.getFloatValue() };
    return setting.second >= 0.0f && setting.second <= 1.0f;
}
} // namespace

juce::String usage()
{
    return "usage:\n"
           "  kestrune-host info BUNDLE [common options]\n"
           "  kestrune-host render BUNDLE --out FILE.wav [--rate HZ] [--block N] [--channels 1|2]\n"
           "                [--midi FILE.mid] [--tail SECONDS] [--quiet] [common options]\n"
           "  kestrune-host editor BUNDLE [--screenshot FILE.png] [--seconds N] [--silent] [common options]\n"
           "                opens the plug-in's window on the display while it plays to the default\n"
           "                ALSA device (none with --silent); it closes after N seconds (not before\n"
           "                the screenshot is saved), or when closed\n"
           "common options:\n"
           "  --set INDEX=VALUE          set host parameter INDEX to a normalised VALUE (0..1)\n"
           "  --load-state FILE          restore a state saved with --save-state\n"
           "  --processor-state FILE     restore the plug-in's own state bytes\n"
           "  --save-state FILE          save the state after everything else\n";
}

std::optional<Options> parseCommandLine (const juce::StringArray& args, juce::String& error)
{
    // Both the command and the bundle are required before any option.
    if (args.size() < 2)
    {
        error = "missing command or bundle";
        return std::nullopt;
    }

    Options options;
    options.command = args[0];
    options.bundle = fileArgument (args[1]);
    if (options.command != "info" && options.command != "render" && options.command != "editor")
    {
        error = "unknown command: " + options.command;
        return std::nullopt;
    }

    // Options start after the command and the bundle, at index 2.
    for (int i = 2; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Advances i past the value it returns, so the loop does not read the value again as an
        // option.
        const auto needValue = [&]() -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };

        if (arg == "--quiet")
        {
            options.quiet = true;
            continue;
        }
        // --silent is a switch only for editor; for other commands it falls through, takes a value
        // and then ends as an unknown option.
        if (arg == "--silent" && options.command == "editor")
        {
            options.silent = true;
            continue;
        }

        // Every argument that is not a switch takes a value, even an unknown one: "--bogus" last
        // reports that it needs a value, and "--screenshot x" for render consumes x before being
        // rejected.
        const auto value = needValue();
        if (! value)
            return std::nullopt;

        if (arg == "--set")
        {
            std::pair<int, float> setting;
            if (! parseSetting (*value, setting))
            {
                error = "--set takes INDEX=VALUE with VALUE from 0 to 1, not " + *value;
                return std::nullopt;
            }
            options.parameterSettings.push_back (setting);
        }
        else if (arg == "--load-state")
            options.loadState = fileArgument (*value);
        else if (arg == "--processor-state")
            options.loadProcessorState = fileArgument (*value);
        else if (arg == "--save-state")
            options.saveState = fileArgument (*value);
        else if (arg == "--out")
            options.output = fileArgument (*value);
        else if (arg == "--midi")
            options.midiFile = fileArgument (*value);
        else if (arg == "--rate")
            options.sampleRate = value->getDoubleValue();
        else if (arg == "--block")
            options.blockSize = value->getIntValue();
        else if (arg == "--channels")
            options.channels = value->getIntValue();
        else if (arg == "--tail")
            options.tailSeconds = value->getDoubleValue();
        else if (arg == "--screenshot" && options.command == "editor")
            options.screenshot = fileArgument (*value);
        else if (arg == "--seconds" && options.command == "editor")
            options.seconds = value->containsOnly ("0123456789.") ? value->getDoubleValue() : -1.0;
        else
        {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
    }

    // Only the first failing check sets error: "--rate 4000 --block 0" reports the rate. The
    // --seconds check is written negated so that the -1 given for non-numeric text fails it.
    if (options.sampleRate < 8000.0 || options.sampleRate > 384000.0)
        error = "--rate must lie between 8000 and 384000";
    else if (options.blockSize < 1 || options.blockSize > 8192)
        error = "--block must lie between 1 and 8192";
    else if (options.channels != 1 && options.channels != 2)
        error = "--channels must be 1 or 2";
    else if (options.tailSeconds < 0.0 || options.tailSeconds > 60.0)
        error = "--tail must lie between 0 and 60 seconds";
    else if (options.seconds && ! (*options.seconds >= 0.0 && *options.seconds <= 86400.0))
        error = "--seconds must lie between 0 and 86400";
    else if (options.command == "render" && options.output == juce::File())
        error = "render needs --out FILE.wav";

    // Any non-empty error ends in failure, so error must be empty on entry.
    if (error.isNotEmpty())
        return std::nullopt;
    return options;
}
} // namespace kestrune::host
