/*
 * Sends a script to the newest Unix socket in a folder and returns the "result" property of the
 * JSON reply. Each evaluate opens a fresh connection. It sends the whole script, then shuts down
 * the write side so the peer sees where the script ends. It reads until the peer closes, pumping
 * the message loop between polls. A failure to connect, send, finish before the deadline or parse
 * gives nullopt.
 */
#include "PageProbe.h"

#include "MessagePump.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kestrune::e2e
{
namespace
{
// The socket of the newest helper: a reopened editor starts another one. (The framework counts a
// socket as neither a file nor a folder.)
juce::File newestSocket (const juce::File& folder)
{
    juce::File newest;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*.sock", juce::File::findFilesAndDirectories))
        if (newest == juce::File() || entry.getModificationTime() > newest.getLastModificationTime())
            newest = entry.getFile();
    return newest;
}

class Connection
{
public:
    explicit Connection (const juce::File& socketFile)
    {
        const auto path = socketFile.getFullPathName();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path must fit in sun_path together with its terminating null; otherwise fd stays -1
        // and isOpen is false.
        if (path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
            return;
        path.copyToUTF8 (address.sun_path, sizeof (address.sun_path));

        fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failed connect closes the socket, so isOpen reports false.
        if (fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            close();
    }

    ~Connection()
    {
        close();
    }

    bool isOpen() const
    {
        return fd >= 0;
    }

    bool sendAll (const juce::String& text)
    {
        const auto* data = text.toRawUTF8();
        auto left = text.getNumBytesAsUTF8();
        while (left > 0)
        {
            // With MSG_NOSIGNAL a closed peer makes send fail instead of raising SIGPIPE. The loop
            // carries on after partial sends and retries on EINTR.
            const auto count = ::send (fd, data, left, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            data += count;
            left -= static_cast<size_t> (count);
        }
        // Closing only the write side keeps the socket readable for the answer.
        return ::shutdown (fd, SHUT_WR) == 0;
    }

    // Reads until the other side ends, running the message loop between reads: the plug-in must go
    // on reading its helper's reports, or the answer waits behind them.
    std::optional<juce::String> receiveAll (juce::uint32 deadline)
    {
        juce::MemoryOutputStream received;
        for (;;)
        {
            pollfd watch { fd, POLLIN, 0 };
            // Waits 5 ms. Every round then checks the deadline and pumps 2 ms, so a steady stream
            // of data cannot run past the deadline.
            const auto ready = ::poll (&watch, 1, 5);
            if (ready > 0)
            {
                char buffer[65536];
                const auto count = ::read (fd, buffer, sizeof (buffer));
                // End of stream means the peer has finished, so what was read is the whole answer.
                if (count == 0)
                    return received.toUTF8();
                if (count < 0 && errno != EINTR && errno != EAGAIN)
                    return std::nullopt;
                if (count > 0)
                    received.write (buffer, static_cast<size_t> (count));
            }
            else if (ready < 0 && errno != EINTR)
                return std::nullopt;

            if (juce::Time::getMillisecondCounter() > deadline)
                return std::nullopt;
            web::testing::pumpFor (2);
        }
    }

private:
    void close()
    {
        if (fd >= 0)
            ::close (fd);
        // Resetting fd makes the destructor's later call do nothing.
        fd = -1;
    }

    int fd = -1;
};
} // namespace

PageProbe::PageProbe (const juce::File& socketFolder)
    : folder (socketFolder)
{
}

std::optional<juce::var> PageProbe::evaluate (const juce::String& script, int timeoutMilliseconds) const
{
    // The deadline is fixed before connecting, so sending also counts against the timeout.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);
    Connection connection (newestSocket (folder));
    if (! connection.isOpen() || ! connection.sendAll (script))
        return std::nullopt;

    const auto answer = connection.receiveAll (deadline);
    juce::var parsed;
    // For example, {"result": 3} yields 3; a reply without "result" gives nullopt.
    if (! answer.has_value() || ! juce::JSON::parse (*answer, parsed).wasOk() || ! parsed.hasProperty ("result"))
        return std::nullopt;
    return parsed["result"];
}
} // namespace kestrune::e2e
