// The browser helper: one process per browser component of the plug-in, started by the plug-in with
// its command pipe on descriptor 3 and its report pipe on descriptor 4. It shows one web view in a
// GtkPlug inside the plug-in's window and ends when the command pipe closes or the plug-in dies.

#include "Browser.h"
#include "Channel.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int commandFd = 3;
constexpr int reportFd = 4;

const char* argumentValue (int argc, char** argv, const char* name)
{
    const auto length = std::strlen (name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp (argv[i], name, length) == 0 && argv[i][length] == '=')
            return argv[i] + length + 1;
    return nullptr;
}

bool hasFlag (int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], name) == 0)
            return true;
    return false;
}

// The plug-in's window can be destroyed while the plug is still inside it (a host closing the
// editor, for example). GDK would end the helper at the first X error that follows; the helper
// carries on instead, until the plug-in tells it to embed elsewhere or to quit.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Die with the plug-in, even if it is killed before it can close the pipe.
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (const auto* parent = argumentValue (argc, argv, "--parent"); parent != nullptr)
        if (std::strtol (parent, nullptr, 10) != static_cast<long> (getppid()))
            return 1;

    std::signal (SIGPIPE, SIG_IGN);

    // Whatever the engine stores (local storage, caches) is for this user's eyes only.
    umask (077);

    // The pipes are ours alone: none of the engine's own processes may inherit them.
    fcntl (commandFd, F_SETFD, FD_CLOEXEC);
    fcntl (reportFd, F_SETFD, FD_CLOEXEC);

    // --data=<folder>, or --ephemeral: nothing kept on disk.
    const auto* dataFolder = argumentValue (argc, argv, "--data");
    const bool ephemeral = hasFlag (argc, argv, "--ephemeral");
    if (! ephemeral && (dataFolder == nullptr || *dataFolder == '\0'))
        return 2;

    // GtkPlug exists only on X11.
    gdk_set_allowed_backends ("x11");
    if (! gtk_init_check (nullptr, nullptr))
        return 3;
    XSetErrorHandler (ignoreXError);

    kestrune::web::helper::Browser::Settings settings;
    settings.dataFolder = ephemeral ? "" : dataFolder;
    if (const auto* userAgent = argumentValue (argc, argv, "--user-agent"))
        settings.userAgent = userAgent;
    settings.consoleToStdout = hasFlag (argc, argv, "--console");
    settings.builtInErrorPage = ! hasFlag (argc, argv, "--no-error-page");

    // The quit frame and the end of the command pipe both ask to quit, and either can be read while no
    // main loop runs: before it starts, or while the engine winds down after it.
    bool quitting = false;
    const auto quit = [&quitting]
    {
        quitting = true;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    };

    kestrune::web::helper::Browser* browser = nullptr;
    kestrune::web::helper::Channel channel (
        commandFd, reportFd,
        [&] (const kestrune::web::helper::Command& command)
        {
            if (command.name() == "quit")
                quit();
            else if (browser != nullptr)
                browser->handle (command);
        },
        quit);

    {
        kestrune::web::helper::Browser theBrowser (channel, settings);
        browser = &theBrowser;
        channel.send ("{\"cmd\":\"ready\"}");
        if (! quitting)
            gtk_main();
        browser = nullptr;
    }

    return 0;
}
