// kestrune_bare_host [--lax-run-loop] BUNDLE_OR_SO
//
// A VST3 host built on nothing but the SDK's interface headers and Xlib, for testing the plug-in's
// window as GTK-based hosts drive it: Xlib's default error handling (any X error ends the process
// with Xlib's message on standard error) and the plug-in served through Linux::IRunLoop from the
// host's single poll loop, which every window's frame hands out.
//
// --lax-run-loop   serve the plug-in as hosts with a lax run loop do, noting what would break it
//                  there (RunLoopMode.h); without it, the host is a conforming one.
//
// It loads instance 0 and prints "ready", then reads one command a line on standard input and
// answers each with one line starting with "ok" or "error". N is an instance's number, 0 when left
// out.
//   load                 another instance                               ok load <N>
//   open [N]             the instance's editor in a new top-level window ok open <window> <w> <h>
//                        (the size the view asked for before it was attached)
//   close [N]            view removed and released, window destroyed     ok close <milliseconds>
//   probe [N]            a view made and released without being attached, as hosts ask whether
//                        there is an editor                              ok probe <milliseconds>
//   page [N]             waits (serving the run loop) until the window shows the page
//                                                                        ok page <milliseconds since attached()>
//   hide [N], show [N]   window withdrawn / mapped, the view attached     ok hide, ok show
//   resize <w> <h> [N]   host-initiated, through checkSizeConstraint      ok resize <w> <h>
//   size [N]             the view's getSize                              ok size <w> <h>
//   geometry [N]         the window's position on the root and its size  ok geometry <x> <y> <w> <h>
//   param <index> [N]    one parameter                     ok param <index> <id> <normalised> <title>
//   params [N]           "param <index> <id> <normalised> <title>" lines, then ok params <count>
//   registrations        what the plug-in holds in the run loop          ok registrations <fds> <timers>
//   sync                 a round trip to the X server                    ok sync
//   quit                 everything closed and unloaded in a host's order, then ok quit
//   exit                 ok exit, then std::exit with everything still open and loaded
// End of input is a quit. Lines the plug-in causes at any time:
//   edit <N> begin <id>, edit <N> perform <id> <value>, edit <N> end <id>   the component handler
//   resized <N> <w> <h>                                                    IPlugFrame::resizeView
//   restart <N> <flags>                                                    IComponentHandler::restartComponent
//   note: <text>         what a host could not survive: a descriptor closed under its registration,
//                        registrations left once every view is removed or when the module is unloaded,
//                        and in lax mode a registration changed from inside onFDIsSet or onTimer
// Once the module is unloaded at quit, before ok quit:
//   left <pid> <state> <name>   a child process still there, running or never reaped (state Z)
// The status after quit or exit is 0, or 3 once any note was printed.

#include "ChildProcesses.h"
#include "HostContext.h"
#include "Output.h"
#include "PluginModule.h"
#include "PluginWindow.h"
#include "RunLoop.h"
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int failedRunStatus = 3;
constexpr auto pageLookInterval = std::chrono::milliseconds (10);
constexpr auto pageWaitLimit = std::chrono::seconds (60);

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

struct Instance
{
    std::unique_ptr<bare::PluginInstance> plugin;
    std::unique_ptr<bare::PluginWindow> window;
};

class Host
{
public:
    Host (Display* x, bare::PluginModule& pluginModule, bare::RunLoop& runLoop, FUnknown* context)
        : display (x)
        , module (pluginModule)
        , loop (runLoop)
        , hostContext (context)
    {
    }

    bool load (std::string& error)
    {
        auto plugin = bare::PluginInstance::create (module, hostContext, static_cast<int> (instances.size()), error);
        if (! plugin)
            return false;
        instances.push_back ({ std::move (plugin), nullptr });
        return true;
    }

    // Standard input is readable: runs every whole line read so far.
    void readInput()
    {
        char chunk[4096];
        const auto n = read (STDIN_FILENO, chunk, sizeof (chunk));
        if (n == 0)
            quitRequested = true;
        if (n > 0)
            pending.append (chunk, static_cast<size_t> (n));
        for (auto end = pending.find ('\n'); end != std::string::npos && ! quitRequested; end = pending.find ('\n'))
        {
            const auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            run (line);
        }
    }

    bool quitting() const
    {
        return quitRequested;
    }

    // Until when the loop may wait: soon while a page is awaited.
    bare::RunLoop::Clock::time_point nextDeadline() const
    {
        const auto now = bare::RunLoop::Clock::now();
        return now + (pageWait ? std::chrono::duration_cast<bare::RunLoop::Clock::duration> (pageLookInterval)
                               : std::chrono::duration_cast<bare::RunLoop::Clock::duration> (std::chrono::seconds (1)));
    }

    // Between turns of the loop: answers a page wait once the page shows, or once it is too late.
    void lookForPage()
    {
        if (! pageWait)
            return;
        auto& instance = instances[pageWait->instance];
        if (! instance.window)
        {
            pageWait.reset();
            bare::printLine ("error page: not open");
        }
        else if (bare::showsPage (display, instance.window->id()))
        {
            pageWait.reset();
            bare::printLine ("ok page %.1f", millisecondsSince (instance.window->attachedAt()));
        }
        else if (bare::RunLoop::Clock::now() > pageWait->giveUpAt)
        {
            pageWait.reset();
            bare::printLine ("error page: not drawn in time");
        }
    }

    // In a host's order: views and windows, then the instances.
    void closeEverything()
    {
        for (auto& instance : instances)
            if (instance.window)
                closeWindow (instance);
        XSync (display, False);
        instances.clear();
    }

private:
    void run (const std::string& line)
    {
        std::istringstream words (line);
        std::string command;
        words >> command;
        std::vector<std::string> arguments;
        for (std::string word; words >> word;)
            arguments.push_back (word);
        if (command.empty())
            return;

        if (command == "load")
        {
            std::string error;
            if (load (error))
                bare::printLine ("ok load %zu", instances.size() - 1);
            else
                bare::printLine ("error load: %s", error.c_str());
        }
        else if (command == "open" || command == "close" || command == "hide" || command == "show" ||
                 command == "size" || command == "geometry" || command == "params" || command == "probe" ||
                 command == "page")
        {
            if (auto* instance = instanceNamed (command, arguments, 0))
                runOnInstance (command, *instance);
        }
        else if (command == "resize")
        {
            int w = 0, h = 0;
            if (arguments.size() < 2 || ! number (arguments[0], w) || ! number (arguments[1], h))
                bare::printLine ("error resize: give a width and a height");
            else if (auto* instance = openInstanceNamed (command, arguments, 2))
                resize (*instance, w, h);
        }
        else if (command == "param")
        {
            int index = 0;
            if (arguments.empty() || ! number (arguments[0], index))
                bare::printLine ("error param: give an index");
            else if (auto* instance = instanceNamed (command, arguments, 1))
                printParameter (*instance, index);
        }
        else if (command == "registrations")
        {
            const auto held = loop.registrations();
            bare::printLine ("ok registrations %zu %zu", held.descriptors, held.timers);
        }
        else if (command == "sync")
        {
            XSync (display, False);
            bare::printLine ("ok sync");
        }
        else if (command == "quit")
        {
            quitRequested = true;
        }
        else if (command == "exit")
        {
            bare::printLine ("ok exit");
            std::exit (bare::runFailed() ? failedRunStatus : 0);
        }
        else
        {
            bare::printLine ("error unknown command %s", command.c_str());
        }
    }

    void runOnInstance (const std::string& command, Instance& instance)
    {
        if (command == "open")
        {
            if (instance.window)
            {
                bare::printLine ("error open: already open");
                return;
            }
            std::string error;
            const auto number = static_cast<int> (&instance - instances.data());
            instance.window = bare::PluginWindow::open (display, *instance.plugin->controller(), loop, number, error);
            if (! instance.window)
            {
                bare::printLine ("error open: %s", error.c_str());
                return;
            }
            const auto size = instance.window->openedSize();
            bare::printLine ("ok open %lu %d %d", instance.window->id(), size.getWidth(), size.getHeight());
        }
        else if (command == "probe")
        {
            probe (*instance.plugin->controller());
        }
        else if (command == "params")
        {
            const auto count = instance.plugin->controller()->getParameterCount();
            for (int32 i = 0; i < count; ++i)
                printParameter (instance, i, "param");
            bare::printLine ("ok params %d", count);
        }
        else if (! instance.window)
        {
            bare::printLine ("error %s: not open", command.c_str());
        }
        else if (command == "close")
        {
            const auto start = std::chrono::steady_clock::now();
            closeWindow (instance);
            const auto took = std::chrono::steady_clock::now() - start;
            bare::printLine (
                "ok close %lld",
                static_cast<long long> (std::chrono::duration_cast<std::chrono::milliseconds> (took).count()));
        }
        else if (command == "page")
        {
            pageWait = PageWait { static_cast<size_t> (&instance - instances.data()),
                                  bare::RunLoop::Clock::now() + pageWaitLimit };
        }
        else if (command == "hide" || command == "show")
        {
            if (command == "hide")
                instance.window->hide();
            else
                instance.window->show();
            bare::printLine ("ok %s", command.c_str());
        }
        else if (command == "size")
        {
            const auto size = instance.window->viewSize();
            bare::printLine ("ok size %d %d", size.getWidth(), size.getHeight());
        }
        else if (command == "geometry")
        {
            int x = 0, y = 0;
            unsigned w = 0, h = 0;
            if (instance.window->geometry (x, y, w, h))
                bare::printLine ("ok geometry %d %d %u %u", x, y, w, h);
            else
                bare::printLine ("error geometry: the window has no attributes");
        }
    }

    // With the last view gone the plug-in has nothing left to be served for, and what it left may be
    // gone with the view.
    void closeWindow (Instance& instance)
    {
        instance.window.reset();
        const auto anyOpen =
            std::any_of (instances.begin(), instances.end(), [] (const Instance& i) { return i.window != nullptr; });
        if (anyOpen)
            return;
        const auto left = loop.abandonRegistrations();
        if (left.descriptors > 0 || left.timers > 0)
            bare::printNote ("every view is removed, and the plug-in still holds %zu descriptor and %zu timer "
                             "registrations; the host stops serving them",
                             left.descriptors, left.timers);
    }

    // As hosts ask whether a plug-in has an editor: a view made, asked about the window type it takes
    // and released, never attached.
    void probe (Vst::IEditController& controller)
    {
        const auto start = std::chrono::steady_clock::now();
        auto view = owned (controller.createView (Vst::ViewType::kEditor));
        const bool takesX11 = view && view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) == kResultTrue;
        view = nullptr;
        const auto took = millisecondsSince (start);
        if (takesX11)
            bare::printLine ("ok probe %.3f", took);
        else
            bare::printLine ("error probe: no editor view that takes an X11 window");
    }

    void resize (Instance& instance, int w, int h)
    {
        bool refused = false;
        const auto size = instance.window->resize (w, h, refused);
        if (refused)
            bare::printLine ("error resize: the view cannot be resized");
        else
            bare::printLine ("ok resize %d %d", size.getWidth(), size.getHeight());
    }

    void printParameter (Instance& instance, int index, const char* prefix = "ok param")
    {
        auto* controller = instance.plugin->controller();
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (index, info) != kResultOk)
        {
            bare::printLine ("error param: no parameter %d", index);
            return;
        }
        bare::printLine ("%s %d %u %.6f %s", prefix, index, info.id, controller->getParamNormalized (info.id),
                         bare::toUtf8 (info.title).c_str());
    }

    // The instance named by the argument at position, else instance 0.
    Instance* instanceNamed (const std::string& command, const std::vector<std::string>& arguments, size_t position)
    {
        int n = 0;
        if (arguments.size() > position && ! number (arguments[position], n))
            n = -1;
        if (n < 0 || static_cast<size_t> (n) >= instances.size())
        {
            bare::printLine ("error %s: no such instance", command.c_str());
            return nullptr;
        }
        return &instances[static_cast<size_t> (n)];
    }

    Instance* openInstanceNamed (const std::string& command, const std::vector<std::string>& arguments, size_t position)
    {
        auto* instance = instanceNamed (command, arguments, position);
        if (instance != nullptr && ! instance->window)
        {
            bare::printLine ("error %s: not open", command.c_str());
            return nullptr;
        }
        return instance;
    }

    static bool number (const std::string& text, int& value)
    {
        try
        {
            size_t used = 0;
            value = std::stoi (text, &used);
            return used == text.size();
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    Display* display;
    bare::PluginModule& module;
    bare::RunLoop& loop;
    FUnknown* hostContext;
    std::vector<Instance> instances;
    std::string pending;
    bool quitRequested = false;

    struct PageWait
    {
        size_t instance;
        bare::RunLoop::Clock::time_point giveUpAt;
    };
    std::optional<PageWait> pageWait;
};
} // namespace

int main (int argc, char** argv)
{
    XInitThreads();
    const std::string laxOption = "--lax-run-loop";
    const bool lax = argc == 3 && argv[1] == laxOption;
    if (argc != 2 && ! lax)
    {
        std::fprintf (stderr, "usage: %s [%s] BUNDLE_OR_LIBRARY\n", argv[0], laxOption.c_str());
        return 2;
    }
    const char* bundle = argv[argc - 1];
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "bare host: cannot open the X display\n");
        return 1;
    }

    std::string error;
    auto module = bare::PluginModule::load (bundle, error);
    if (! module)
    {
        std::fprintf (stderr, "bare host: %s: %s\n", bundle, error.c_str());
        return 1;
    }
    const auto hostContext = owned (new bare::HostApplication);
    const auto loop = owned (new bare::RunLoop (lax ? bare::RunLoopMode::lax : bare::RunLoopMode::strict));
    {
        Host host (display, *module, *loop, hostContext);
        if (! host.load (error))
        {
            std::fprintf (stderr, "bare host: %s\n", error.c_str());
            return 1;
        }

        loop->watch (STDIN_FILENO, [&host] { host.readInput(); });
        loop->watch (ConnectionNumber (display),
                     [display]
                     {
                         while (XPending (display) > 0)
                         {
                             XEvent event;
                             XNextEvent (display, &event);
                         }
                     });
        bare::printLine ("ready");
        while (! host.quitting())
        {
            loop->iterate (host.nextDeadline());
            host.lookForPage();
        }
        host.closeEverything();
    }
    // A lax host releases what is left after the module is unloaded, which calls into unloaded code;
    // this host only reports it.
    const auto left = loop->abandonRegistrations();
    if (left.descriptors > 0 || left.timers > 0)
        bare::printNote ("the plug-in still holds %zu descriptor and %zu timer registrations when its module is "
                         "unloaded",
                         left.descriptors, left.timers);
    module.reset();
    // Whatever the plug-in started and left behind: no host would ever reap it, or stop it.
    for (const auto& child : bare::childProcesses())
        bare::printLine ("left %d %c %s", static_cast<int> (child.pid), child.state, child.name.c_str());
    XCloseDisplay (display);
    bare::printLine ("ok quit");
    return bare::runFailed() ? failedRunStatus : 0;
}
