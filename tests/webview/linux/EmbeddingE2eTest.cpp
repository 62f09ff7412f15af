// The view's embedding of the helper's window, with a stand-in for the helper's GtkPlug on an X
// connection of its own: the test decides in which order the two sides act, and when the embedder
// gets to read what the other side did.

// GoogleTest first: Xlib's macros (None among them) would break its headers.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "E2eSupport.h"
#include "HelperView.h"
#include "XErrorRecorder.h"

using namespace kestrune::web;
using namespace kestrune::web::testing;

namespace
{
// What GtkPlug does with its window: created inside the embedder's window, it says through
// _XEMBED_INFO whether it wants to be mapped. Hiding, it unmaps itself and clears the flag; showing,
// it sets the flag and leaves the mapping to the embedder.
class PlugStandIn
{
public:
    explicit PlugStandIn (unsigned long socketWindow)
        : display (XOpenDisplay (nullptr))
    {
        infoAtom = XInternAtom (display, "_XEMBED_INFO", False);
        window = XCreateSimpleWindow (display, socketWindow, 0, 0, 200, 150, 0, 0, 0);
    }

    ~PlugStandIn()
    {
        XCloseDisplay (display);
    }

    PlugStandIn (const PlugStandIn&) = delete;
    PlugStandIn& operator= (const PlugStandIn&) = delete;

    void setMappedFlag (bool mapped)
    {
        const long info[2] = { 0, mapped ? 1 : 0 };
        XChangeProperty (display, window, infoAtom, infoAtom, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (info), 2);
    }

    void hide()
    {
        XUnmapWindow (display, window);
        setMappedFlag (false);
    }

    void show()
    {
        setMappedFlag (true);
    }

    // As when the helper process ends.
    void destroy()
    {
        XDestroyWindow (display, window);
        window = 0;
    }

    // Everything asked so far has reached the server, none of it read by the embedder yet.
    void sync()
    {
        XSync (display, False);
    }

    bool isViewable()
    {
        if (window == 0)
            return false;
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

private:
    ::Display* display;
    Atom infoAtom = 0;
    ::Window window = 0;
};

struct EmbeddingCase
{
    const char* name;
    // The client's requests once the embedder has mapped it, all made before the embedder reads
    // any of them.
    std::function<void (PlugStandIn&)> act;
    bool endsViewable;
};

void PrintTo (const EmbeddingCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class Embedding : public ::testing::TestWithParam<EmbeddingCase>
{
};
} // namespace

TEST_P (Embedding, FollowsWhatTheClientLastAskedFor)
{
    HelperView view;
    TestWindow window (view);
    const auto socket = view.prepareEmbedding();
    ASSERT_TRUE (pumpUntil ([&] { return view.isShowing() && view.getNumChildComponents() == 1; }, 5000));
    pumpFor (100); // the embedder's window is inside the view's by now

    PlugStandIn plug (socket);
    plug.setMappedFlag (true);
    plug.sync();
    ASSERT_TRUE (pumpUntil ([&] { return plug.isViewable(); }, 5000)) << "a client that asks to be seen is mapped";

    XErrorRecorder xErrors;
    GetParam().act (plug);
    plug.sync();

    if (GetParam().endsViewable)
        EXPECT_TRUE (pumpUntil ([&] { return plug.isViewable(); }, 5000));
    else
        EXPECT_FALSE (pumpUntil ([&] { return plug.isViewable(); }, 500));
    pumpFor (200);
    EXPECT_EQ (plug.isViewable(), GetParam().endsViewable) << "and it stays so";
    EXPECT_TRUE (xErrors.errors().isEmpty()) << xErrors.errors().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (ClientOrders, Embedding,
                          ::testing::Values (
                              // A helper told "hidden" and then "shown" while the plug-in is busy elsewhere.
                              EmbeddingCase { "HiddenThenShown",
                                              [] (PlugStandIn& plug)
                                              {
                                                  plug.hide();
                                                  plug.show();
                                              },
                                              true },
                              EmbeddingCase { "HiddenThenShownTwice",
                                              [] (PlugStandIn& plug)
                                              {
                                                  for (int i = 0; i < 2; ++i)
                                                  {
                                                      plug.hide();
                                                      plug.show();
                                                  }
                                              },
                                              true },
                              EmbeddingCase { "ShownThenHidden",
                                              [] (PlugStandIn& plug)
                                              {
                                                  plug.hide();
                                                  plug.show();
                                                  plug.hide();
                                              },
                                              false },
                              EmbeddingCase { "Hidden", [] (PlugStandIn& plug) { plug.hide(); }, false },
                              EmbeddingCase { "Destroyed", [] (PlugStandIn& plug) { plug.destroy(); }, false }),
                          [] (const ::testing::TestParamInfo<EmbeddingCase>& testInfo)
                          { return std::string (testInfo.param.name); });
