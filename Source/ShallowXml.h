#pragma once

#include <juce_core/juce_core.h>

namespace Kestrune
{
// The framework's XML reader recurses once per nesting level without a limit, and expands entities that a
// document type declaration defines without one either. This scan follows the text the way that reader
// does and accepts it only when it is plain XML (no document type declaration, only the five named entities
// and numeric character references) whose elements nest at most maxDepth deep. Anything the scan cannot
// follow is refused as well; it reads nothing after the end of the first element.
bool isShallowXml (const juce::String& text, int maxDepth);
} // namespace Kestrune
