/*
 * Chooses the editor's opening size. The usable height of the current display gives a default
 * scale, and a scale gives a pixel size taken from the design frame.
 */
#include "EditorSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace Kestrune::EditorSize
{
float defaultScaleForUsableHeight (std::optional<int> usableHeight)
{
    if (! usableHeight.has_value())
        return 1.0f;

    constexpr int reservedHeight = 90;
    const float scale = static_cast<float> (*usableHeight - reservedHeight) / static_cast<float> (designHeight);
    // Example: a usable height of 1080 gives (1080 − 90) / 930 ≈ 1.065, which is capped at 1. A
    // height of 600 gives about 0.548, which is raised to 0.6.
    return scale < 0.6f ? 0.6f : std::min (scale, 1.0f);
}

std::optional<Size> sizeForScale (float scale)
{
    if (juce::approximatelyEqual (scale, 1.0f))
        return std::nullopt;

    // Single-precision products; roundToInt takes a half to the even neighbour.
    return Size { juce::roundToInt (static_cast<float> (designWidth) * scale),
                  juce::roundToInt (static_cast<float> (designHeight) * scale) };
}

std::optional<int> usableHeightOfCurrentDisplay()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());

    if (display == nullptr)
        display = displays.getPrimaryDisplay();

    if (display == nullptr)
        return std::nullopt;

    return display->userArea.getHeight();
}
} // namespace Kestrune::EditorSize
