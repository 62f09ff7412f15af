#pragma once

#include <optional>

// The editor window's sizes: the design frame, the resize limits and the scale it opens at.
namespace Kestrune::EditorSize
{
inline constexpr int designWidth = 860;
inline constexpr int designHeight = 930;
inline constexpr int minimumWidth = 516;
inline constexpr int minimumHeight = 558;
inline constexpr int maximumWidth = 1290;
inline constexpr int maximumHeight = 1395;
inline constexpr double aspectRatio = 860.0 / 930.0;

struct Size
{
    int width = 0;
    int height = 0;

    bool operator== (const Size& other) const
    {
        return width == other.width && height == other.height;
    }
};

// The first scale on a display with this usable height in logical pixels: the height less 90
// pixels over the design height, within 0.6 … 1. Without a display, 1.
float defaultScaleForUsableHeight (std::optional<int> usableHeight);

// The size an editor at this scale opens at, or nothing when the scale is 1 to within float
// rounding and the design size stays.
std::optional<Size> sizeForScale (float scale);

// The usable height of the display under the mouse, else of the main display; nothing when
// there is no display.
std::optional<int> usableHeightOfCurrentDisplay();
} // namespace Kestrune::EditorSize
