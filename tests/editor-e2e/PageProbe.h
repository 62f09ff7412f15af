#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kestrune::e2e
{
// Runs scripts in the page of an editor whose browser helper was started through
// page-probe-helper, which listens on "<helper pid>.sock" in the folder that $KESTRUNE_PAGE_PROBE
// named when the helper started.
class PageProbe
{
public:
    explicit PageProbe (const juce::File& socketFolder);

    // The script's value, read back from JSON, or nothing when the newest helper did not answer
    // with one in time (none started yet, a page between documents, a script that threw). The
    // message loop runs while the answer is awaited.
    std::optional<juce::var> evaluate (const juce::String& script, int timeoutMilliseconds = 30000) const;

private:
    juce::File folder;
};
} // namespace kestrune::e2e
