#include "WindowPixels.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <unordered_set>

namespace bare
{
namespace
{
constexpr int parchment[] = { 245, 230, 211 };
constexpr int tolerance = 11;
constexpr size_t fewestColours = 500;
} // namespace

bool showsPage (Display* display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return false;

    XImage* image = XGetImage (display, window, 0, 0, static_cast<unsigned> (attributes.width),
                               static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;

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
    return colours.size() > fewestColours && parchmentPixels * 4 > total;
}
} // namespace bare
