/*
 * Opens a plug-in view in a top-level X window and carries resizes between the two. open asks the
 * controller for an editor view, checks that it takes an X11 window id and tells its size, then
 * creates and maps a window of that size. It gives the view a PlugFrame before attaching it. The
 * frame passes the view's resize requests to resizeFromView and answers queries for the run loop.
 * close detaches the frame, so a frame the plug-in still holds then refuses. Each X request that
 * changes the window is followed by XSync, so the server has carried it out before the view hears
 * of it.
 */
#include "PluginWindow.h"

#include "Output.h"

#include <X11/Xutil.h>

#include <algorithm>

using namespace Steinberg;

namespace bare
{
// The view's frame. It outlives its window when the plug-in keeps a reference, and then refuses.
class PlugFrame : public HostObject<IPlugFrame>
{
public:
    // owner is a plain pointer cleared by detach; the run loop is held by counted reference, so it
    // stays alive as long as the frame does.
    PlugFrame (PluginWindow& window, RunLoop& loop)
        : owner (&window)
        , runLoop (&loop)
    {
    }

    void detach()
    {
        owner = nullptr;
    }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        // After detach the window may be gone, so every later request is refused.
        if (owner == nullptr || newSize == nullptr)
            return kResultFalse;
        return owner->resizeFromView (view, newSize);
    }

    // Plug-ins find the host's run loop by asking the frame for it.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override
    {
        // Only the run loop interface is answered here; every other interface id goes to
        // HostObject's own queryInterface.
        if (FUnknownPrivate::iidEqual (wanted, Linux::IRunLoop::iid))
            return hand (static_cast<Linux::IRunLoop*> (runLoop.get()), object);
        return HostObject<IPlugFrame>::queryInterface (wanted, object);
    }

private:
    PluginWindow* owner;
    IPtr<RunLoop> runLoop;
};

namespace
{
int width (const ViewRect& r)
{
    return r.right - r.left;
}

int height (const ViewRect& r)
{
    return r.bottom - r.top;
}

// X rejects a zero width or height, so an empty or inverted rect is given 1 pixel: a view of (0,
// 0, 0, 300) opens a window 1 by 300.
unsigned dimension (int pixels)
{
    return static_cast<unsigned> (std::max (pixels, 1));
}
} // namespace

std::unique_ptr<PluginWindow> PluginWindow::open (Display* display, Vst::IEditController& controller, RunLoop& loop,
                                                  int instance, std::string& error)
{
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<PluginWindow> w (new PluginWindow);
    w->display = display;
    w->instance = instance;
    w->mode = loop.mode();
    w->view = owned (controller.createView (Vst::ViewType::kEditor));
    if (! w->view)
    {
        error = "the controller made no editor view";
        return nullptr;
    }
    if (w->view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the view does not take an X11 window";
        // Dropping the view before returning keeps the destructor's close() from calling removed()
        // and setFrame on a view that was never attached.
        w->view = nullptr;
        return nullptr;
    }
    if (w->view->getSize (&w->sizeAtOpening) != kResultTrue)
    {
        error = "the view tells no size";
        w->view = nullptr;
        return nullptr;
    }

    // Side by side, one column per instance.
    const int x = 20 + 880 * instance;
    const int y = 20;
    const int screen = DefaultScreen (display);
    w->window = XCreateSimpleWindow (display, RootWindow (display, screen), x, y, dimension (width (w->sizeAtOpening)),
                                     dimension (height (w->sizeAtOpening)), 0, BlackPixel (display, screen),
                                     BlackPixel (display, screen));
    const auto title = "Kestrune " + std::to_string (instance);
    XStoreName (display, w->window, title.c_str());
    XSizeHints hints {};
    // Marks the position as asked for, so the window manager places the window there instead of
    // choosing a place.
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints (display, w->window, &hints);
    XMapWindow (display, w->window);
    // The window must exist on the server before the view is handed its id.
    XSync (display, False);

    // The frame is set before attached(), so a view that asks for the run loop or a resize while
    // attaching already has an answer.
    w->frame = owned (new PlugFrame (*w, loop));
    w->view->setFrame (w->frame);
    w->attachCalled = std::chrono::steady_clock::now();
    if (w->view->attached (reinterpret_cast<void*> (w->window), kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        error = "the view refused the window";
        // close() tears down the frame and the window created above; the caller gets only the
        // error text.
        w->close();
        return nullptr;
    }
    return w;
}

PluginWindow::~PluginWindow()
{
    close();
}

void PluginWindow::close()
{
    // Each step clears its member, so a second close(), as the destructor makes after a failed
    // open, does nothing.
    if (view)
    {
        if (mode == RunLoopMode::lax)
        {
            view->setFrame (nullptr);
            view->removed();
        }
        else
        {
            view->removed();
            view->setFrame (nullptr);
        }
        view = nullptr;
    }
    if (frame)
    {
        // A frame the plug-in still references stops reaching this window from here on.
        frame->detach();
        frame = nullptr;
    }
    if (window != 0)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
        window = 0;
    }
}

void PluginWindow::hide()
{
    // Withdrawing unmaps the window and tells the window manager as well; show() maps it again.
    XWithdrawWindow (display, window, DefaultScreen (display));
    XSync (display, False);
}

void PluginWindow::show()
{
    XMapWindow (display, window);
    XSync (display, False);
}

ViewRect PluginWindow::resize (int newWidth, int newHeight, bool& refused)
{
    ViewRect rect (0, 0, newWidth, newHeight);
    // If the view will not resize, the window is left alone and the view's current size is
    // returned. A request of (0, 0, 400, 300) may come back changed by checkSizeConstraint, and
    // that changed rect is what sizes the window.
    refused = view->canResize() != kResultTrue;
    if (refused)
        return viewSize();
    view->checkSizeConstraint (&rect);
    XResizeWindow (display, window, dimension (width (rect)), dimension (height (rect)));
    XSync (display, False);
    view->onSize (&rect);
    return rect;
}

ViewRect PluginWindow::viewSize() const
{
    ViewRect rect;
    view->getSize (&rect);
    return rect;
}

bool PluginWindow::geometry (int& x, int& y, unsigned& w, unsigned& h) const
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return false;
    Window child = 0;
    // Translates to the root window, so the position stays right even when a window manager has
    // reparented the window.
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child);
    w = static_cast<unsigned> (attributes.width);
    h = static_cast<unsigned> (attributes.height);
    return true;
}

tresult PluginWindow::resizeFromView (IPlugView* requester, ViewRect* newSize)
{
    // Refuses views other than its own and any request that arrives after close() has destroyed
    // the window.
    if (requester != view.get() || window == 0)
        return kResultFalse;
    XResizeWindow (display, window, dimension (width (*newSize)), dimension (height (*newSize)));
    XSync (display, False);
    printLine ("resized %d %d %d", instance, width (*newSize), height (*newSize));
    // onSize comes last, after the server has the new size, as in resize().
    view->onSize (newSize);
    return kResultTrue;
}
} // namespace bare
