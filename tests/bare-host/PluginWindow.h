#pragma once

#include "RunLoop.h"

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>

namespace bare
{
class PlugFrame;

// A top-level X window holding one plug-in view, as a DAW's plug-in window does: the view is given a
// frame (which also answers the run loop) before it is attached, and follows resizes from either side.
class PluginWindow
{
public:
    static std::unique_ptr<PluginWindow> open (Display* display, Steinberg::Vst::IEditController& controller,
                                               RunLoop& loop, int instance, std::string& error);
    // Closes as close() does.
    ~PluginWindow();

    PluginWindow (const PluginWindow&) = delete;
    PluginWindow& operator= (const PluginWindow&) = delete;

    // removed() and the frame taken away (in the other order in a lax run loop's host), the view
    // released, the window destroyed, the server synced.
    void close();

    void hide();
    void show();

    // Host-initiated: the view's constraint first, then the window, then onSize. The size used.
    Steinberg::ViewRect resize (int width, int height, bool& refused);
    Steinberg::ViewRect viewSize() const;
    Steinberg::ViewRect openedSize() const
    {
        return sizeAtOpening;
    }

    // The window's top left on the root window and its size.
    bool geometry (int& x, int& y, unsigned& width, unsigned& height) const;

    Window id() const
    {
        return window;
    }

    // When the view was asked to attach to the window.
    std::chrono::steady_clock::time_point attachedAt() const
    {
        return attachCalled;
    }

    // What the frame's resizeView does.
    Steinberg::tresult resizeFromView (Steinberg::IPlugView* requester, Steinberg::ViewRect* newSize);

private:
    PluginWindow() = default;

    Display* display = nullptr;
    Window window = 0;
    int instance = 0;
    RunLoopMode mode = RunLoopMode::strict;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    Steinberg::IPtr<PlugFrame> frame;
    Steinberg::ViewRect sizeAtOpening;
    std::chrono::steady_clock::time_point attachCalled;
};
} // namespace bare
