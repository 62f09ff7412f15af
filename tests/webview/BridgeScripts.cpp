// Prints the scripts the browser component hands its backend, so that the browser tests can run
// them against the page-side bridge:
//   kestrune_bridge_scripts init <initialisation data as JSON>
//   kestrune_bridge_scripts dispatch <event id> <payload as JSON text>
#include "PageBridge.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 2 && args[0] == "init")
    {
        juce::var data;

        if (juce::JSON::parse (args[1], data).failed())
            return 2;

        std::cout << kestrune::web::bridge::makeInitialisationScript (data) << std::flush;
        return 0;
    }

    if (args.size() == 3 && args[0] == "dispatch")
    {
        std::cout << kestrune::web::bridge::makeEventDispatchScript (args[1], args[2]) << std::flush;
        return 0;
    }

    std::cerr << "usage: kestrune_bridge_scripts init <json> | dispatch <event id> <json>\n";
    return 2;
}
