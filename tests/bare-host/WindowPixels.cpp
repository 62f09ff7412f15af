/*
 * Reads a viewable window's pixels back from the X server and judges whether they show the page.
 * Only the part of the window on the screen is fetched with XGetImage. Each pixel's red, green and
 * blue are then pulled out with the image's masks and compared with a reference colour. Distinct
 * pixel values are counted along the way.
 */
#include "WindowPixels.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace bare
{
namespace
{
// The reference colour per channel; a pixel matches when each of its channels is within tolerance
// of it.
constexpr int parchment[] = { 245, 230, 211 };
constexpr int tolerance = 11;
// The colour set stops growing after 501 values, which is enough to tell "more than 500" without
// storing every colour.
constexpr size_t fewestColours = 500;
} // namespace

bool showsPage (Display* display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    // Only the part on the screen can be read: asking for more is an error, which would end this host.
    int originX = 0, originY = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &originX, &originY, &child);
    // For a window at x = -30 that is 200 wide on a 1920-wide screen, left is 30 and right is
    // min(200, 1950) = 200.
    const int left = std::max (0, -originX), top = std::max (0, -originY);
    const int right = std::min (attributes.width, WidthOfScreen (attributes.screen) - originX);
    const int bottom = std::min (attributes.height, HeightOfScreen (attributes.screen) - originY);
    if (right <= left || bottom <= top)
        return false;

    XImage* image = XGetImage (display, window, left, top, static_cast<unsigned> (right - left),
                               static_cast<unsigned> (bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;

    // Shifts the mask down to its lowest set bit: with a mask of 0xff0000 the shift is 16, and the
    // channel is bits 16 to 23 of the pixel.
    const auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return static_cast<int> ((pixel >> shift) & mask);
    };

    std::unordered_set<unsigned long> colours;
    long parchmentPixels = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            if (colours.size() <= fewestColours)
                colours.insert (pixel);
            const int rgb[] = { channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                channel (pixel, image->blue_mask) };
            if (std::abs (rgb[0] - parchment[0]) <= tolerance && std::abs (rgb[1] - parchment[1]) <= tolerance &&
                std::abs (rgb[2] - parchment[2]) <= tolerance)
                ++parchmentPixels;
        }
    const long total = static_cast<long> (image->width) * image->height;
    XDestroyImage (image);
    // A 100 by 100 capture needs over 2500 matching pixels, and more than 500 distinct colours.
    return colours.size() > fewestColours && parchmentPixels * 4 > total;
}
} // namespace bare
