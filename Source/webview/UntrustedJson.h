#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace kestrune::web
{
// How much JSON from outside the plug-in (the page's messages, results of its scripts, reports of
// the helper process) is read at most.
struct JsonLimits
{
    std::size_t maxBytes = 1u << 20;
    int maxDepth = 64;
    // Members of all objects together: every new key name ends up in the framework's global pool of
    // identifiers, where each insertion costs time in proportion to the pool's size.
    int maxObjectMembers = 10000;
};

// The limits for a single message of the page and for the result of a script run in it.
inline constexpr JsonLimits pageJsonLimits {};

// Reads strict JSON (RFC 8259) into a var without recursion: objects become DynamicObjects,
// arrays arrays, integers int (or int64 when they need it, double when even that is too small),
// other numbers double, null void. Returns nothing for text that is not JSON or exceeds a limit;
// the framework's own reader recurses once per level of nesting and must not see such text.
std::optional<juce::var> parseUntrustedJson (std::string_view utf8, const JsonLimits& limits = pageJsonLimits);
std::optional<juce::var> parseUntrustedJson (const juce::String& text, const JsonLimits& limits = pageJsonLimits);
} // namespace kestrune::web
