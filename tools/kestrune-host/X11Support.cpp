// Xlib calls of the host tool, kept apart: Xlib's macros clash with the framework's headers.

#include "X11Support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kestrune::host
{
namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    // Returning from the handler, rather than letting Xlib's default handler run, means an X error
    // is dropped and the program keeps running.
    return 0;
}

int lowestSetBit (unsigned long mask)
{
    int shift = 0;
    // Gives the shift of a mask's lowest set bit. For example, 0xFF00 gives 8, and a mask of 0
    // gives 0.
    while (mask != 0 && (mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    const auto value = (pixel & mask) >> lowestSetBit (mask);
    const auto maximum = mask >> lowestSetBit (mask);
    // Scales a channel of any depth to 0 to 255. For example, a 5-bit mask at 0xF800 has maximum
    // 31, so a value of 16 becomes 16 * 255 / 31 = 131.
    return static_cast<juce::uint8> (value * 255u / maximum);
}
} // namespace

void prepareXlibForThreads()
{
    // XInitThreads has to come before any other Xlib call in the process for the locking to cover
    // every connection.
    XInitThreads();
}

void ignoreHarmlessXErrors()
{
    XSetErrorHandler (ignoreXError);
}

bool canOpenDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay (display);
    return true;
}

juce::Image captureWindow (unsigned long windowId)
{
    // A connection of its own: the framework's is driven from its message loop.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image image;
    XWindowAttributes attributes {};
    // XGetImage fails on a window that is not viewable, so map_state and the size are checked
    // first; a nonzero result means the attributes were read.
    if (XGetWindowAttributes (display, windowId, &attributes) != 0 && attributes.map_state == IsViewable &&
        attributes.width > 0 && attributes.height > 0)
    {
        if (auto* x = XGetImage (display, windowId, 0, 0, static_cast<unsigned> (attributes.width),
                                 static_cast<unsigned> (attributes.height), AllPlanes, ZPixmap))
        {
            // The image is not cleared, because the loop below writes every pixel.
            image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int px = 0; px < attributes.width; ++px)
                {
                    const auto value = XGetPixel (x, px, y);
                    pixels.setPixelColour (px, y,
                                           juce::Colour (channel (value, x->red_mask), channel (value, x->green_mask),
                                                         channel (value, x->blue_mask)));
                }
            XDestroyImage (x);
        }
    }
    // The display is closed on every path once it has been opened, including when nothing was
    // captured.
    XCloseDisplay (display);
    return image;
}
} // namespace kestrune::host
