/*
 * Supports the end-to-end tests. It serves test page files by URL path and shows a component in a
 * desktop window. It counts TCP connections made to a loopback port on a background thread, and
 * counts pixels of a colour in a root-window screenshot taken with the external `import` tool. It
 * also finds living processes through /proc.
 */
#include "E2eSupport.h"

#include "X11Support.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrune::web::testing
{
std::optional<Resource> testPageResource (const juce::String& path)
{
    static const std::pair<const char*, const char*> mimeTypes[] = {
        { "html", "text/html" }, { "js", "text/javascript" }, { "css", "text/css" }, { "txt", "text/plain" }
    };

    // "/" becomes index.html, and any other path loses its leading slash, so "/js/app.js" becomes
    // "js/app.js".
    const auto relative = path == "/" ? juce::String ("index.html") : path.fromFirstOccurrenceOf ("/", false, false);
    // Paths containing ".." or a query string are refused, which keeps lookups inside the two
    // source folders.
    if (relative.contains ("..") || relative.containsChar ('?'))
        return std::nullopt;

    // "js/juce/bridge.js" is read from KESTRUNE_PAGE_BRIDGE_DIR as "bridge.js". Every other path
    // is looked up under KESTRUNE_TEST_PAGES_DIR.
    const auto file = relative.startsWith ("js/juce/")
                          ? juce::File (KESTRUNE_PAGE_BRIDGE_DIR)
                                .getChildFile (relative.fromFirstOccurrenceOf ("js/juce/", false, false))
                          : juce::File (KESTRUNE_TEST_PAGES_DIR).getChildFile (relative);
    if (! file.existsAsFile())
        return std::nullopt;

    juce::MemoryBlock block;
    file.loadFileAsData (block);
    Resource resource;
    const auto* bytes = static_cast<const std::byte*> (block.getData());
    resource.data.assign (bytes, bytes + block.getSize());
    // Only the four listed extensions set a type; any other leaves mimeType as Resource's default.
    for (const auto& [extension, type] : mimeTypes)
        if (file.getFileExtension() == juce::String (".") + extension)
            resource.mimeType = type;
    return resource;
}

TestWindow::TestWindow (juce::Component& content, juce::Rectangle<int> screenBounds)
{
    host.setOpaque (true);
    host.setBounds (screenBounds);
    host.addAndMakeVisible (content);
    content.setBounds (host.getLocalBounds());
    host.addToDesktop (0);
    host.setVisible (true);
    host::ignoreHarmlessXErrors(); // the framework may have put its own handler in place with the window
}

TestWindow::~TestWindow()
{
    host.removeFromDesktop();
    host.removeAllChildren();
}

ConnectionCounter::ConnectionCounter()
{
    listener = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose a free port, which getsockname then reads back. If any step
    // fails, port keeps its default and no thread is started.
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 ||
        listen (listener, 64) != 0 || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        return;
    port = ntohs (address.sin_port);

    acceptor = std::thread (
        [this]
        {
            while (! stopping)
            {
                pollfd fd { listener, POLLIN, 0 };
                // The 20 ms timeout lets the loop see stopping soon after the destructor sets it.
                if (poll (&fd, 1, 20) <= 0)
                    continue;
                // Each connection is counted and closed at once, so clients only ever see an
                // accepted connection.
                if (const int connection = accept (listener, nullptr, nullptr); connection >= 0)
                {
                    ++connections;
                    close (connection);
                }
            }
        });
}

ConnectionCounter::~ConnectionCounter()
{
    // The thread is stopped and joined before the listener is closed, so it never polls a closed
    // descriptor.
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    if (listener >= 0)
        close (listener);
}

int countScreenPixels (juce::Rectangle<int> area, juce::Colour colour)
{
    const auto file = juce::File::createTempFile (".png");
    juce::ChildProcess import;
    // Takes a screenshot of the whole root window, allowing up to 20 seconds; -1 means no
    // screenshot could be taken.
    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }) ||
        ! import.waitForProcessToFinish (20000) || import.getExitCode() != 0)
        return -1;

    const auto image = juce::ImageFileFormat::loadFrom (file);
    file.deleteFile();
    if (! image.isValid())
        return -1;

    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Each channel must differ by less than 12: a red of 250 matches 255, but 240 does
            // not.
            if (std::abs (pixel.getRed() - colour.getRed()) < 12 &&
                std::abs (pixel.getGreen() - colour.getGreen()) < 12 &&
                std::abs (pixel.getBlue() - colour.getBlue()) < 12)
                ++count;
        }
    return count;
}

std::vector<pid_t> childProcesses (pid_t parent, const juce::String& prefix)
{
    std::vector<pid_t> children;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Entries with non-numeric names, such as "self", give 0 and are skipped.
        const auto pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;

        // stat: "pid (comm) state ppid ..."; the command name may contain spaces and brackets.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        // After the last ')', fields[0] is the state and fields[1] the parent pid; zombie children
        // are left out.
        if (fields.size() < 2 || fields[0] == "Z" || fields[1].getIntValue() != parent)
            continue;
        if (comm.startsWith (prefix))
            children.push_back (static_cast<pid_t> (pid));
    }
    return children;
}

bool isRunning (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // An empty read means no such process exists.
    if (stat.isEmpty())
        return false;
    const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
    // Zombie (Z) and dead (X) processes count as not running.
    return state != "Z" && state != "X";
}
} // namespace kestrune::web::testing
