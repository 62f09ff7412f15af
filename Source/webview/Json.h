#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::web
{
// Writes a variant as JSON text that every JSON parser accepts: non-finite numbers, void,
// undefined, methods and binary data become null; every character outside printable ASCII is
// escaped, so the text is also a safe JavaScript string literal when it is a string.
juce::String toJson (const juce::var& value);

// The text as a JSON (and JavaScript) string literal, quotes included.
juce::String toJsonStringLiteral (const juce::String& text);
} // namespace kestrune::web
