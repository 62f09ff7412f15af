/*
 * Reads framed commands from a non-blocking input pipe on the GLib main loop, parses each frame's
 * JSON body with json-glib and hands object bodies, with their raw bytes, to the command handler.
 * Reports go the other way as frames written synchronously to the output descriptor. The end of
 * input, a decoder failure or a failed write all lead to close, which runs the onClosed callback
 * once. The shared isClosed flag is checked between frames and before each send. The Command
 * accessors turn missing or mistyped members into defaults.
 */
#include "Channel.h"

#include <glib-unix.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kestrune::web::helper
{
// Commands are parsed with json-glib: a JavaScriptCore context in this process would stall the
// web view's own engine.
std::string Command::name() const
{
    return getString ("cmd");
}

// A missing member and a non-string one both give an empty string, so a number 5 reads as "" and
// callers cannot tell absence from an empty value.
std::string Command::getString (const char* property) const
{
    auto* node = json_object_get_member (body, property);
    if (node == nullptr || json_node_get_value_type (node) != G_TYPE_STRING)
        return {};
    return json_node_get_string (node);
}

// Accepts JSON integers and doubles alike, so 3 becomes 3.0. JSON_NODE_HOLDS_VALUE rules out
// objects, arrays and null before the value type is asked, and strings fall through to fallback.
double Command::getNumber (const char* property, double fallback) const
{
    auto* node = json_object_get_member (body, property);
    if (node == nullptr || ! JSON_NODE_HOLDS_VALUE (node))
        return fallback;
    const auto type = json_node_get_value_type (node);
    if (type == G_TYPE_INT64)
        return static_cast<double> (json_node_get_int (node));
    if (type == G_TYPE_DOUBLE)
        return json_node_get_double (node);
    return fallback;
}

// True only for a real JSON true: the string "true" or the number 1 both give false.
bool Command::getBool (const char* property) const
{
    auto* node = json_object_get_member (body, property);
    return node != nullptr && JSON_NODE_HOLDS_VALUE (node) && json_node_get_value_type (node) == G_TYPE_BOOLEAN &&
           json_node_get_boolean (node);
}

Channel::Channel (int inputFd, int outputFd, CommandHandler handler, std::function<void()> onClosed)
    : input (inputFd)
    , output (outputFd)
    , handleCommand (std::move (handler))
    , closed (std::move (onClosed))
{
    // Non-blocking so readAvailable can drain the pipe until EAGAIN without stalling the main
    // loop.
    fcntl (input, F_SETFL, fcntl (input, F_GETFL) | O_NONBLOCK);
    // HUP and ERR are watched so a closed pipe still wakes the loop; read then returns 0 or fails,
    // and the channel closes.
    watch = g_unix_fd_add (input, static_cast<GIOCondition> (G_IO_IN | G_IO_HUP | G_IO_ERR), onInputReady, this);
}

Channel::~Channel()
{
    if (watch != 0)
        g_source_remove (watch);
}

gboolean Channel::onInputReady (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<Channel*> (self);
    if (channel.readAvailable())
        return G_SOURCE_CONTINUE;

    // Cleared because returning G_SOURCE_REMOVE already removes the source, so the destructor must
    // not remove it a second time.
    channel.watch = 0;
    channel.close();
    return G_SOURCE_REMOVE;
}

bool Channel::readAvailable()
{
    std::uint8_t buffer[65536];

    for (;;)
    {
        const auto count = read (input, buffer, sizeof (buffer));
        if (count > 0)
        {
            // The decoder reassembles frames that span several reads.
            decoder.feed (buffer, static_cast<std::size_t> (count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return false; // end of stream or a broken pipe: the plug-in is gone
    }

    // Frames are dispatched only after the pipe is drained. A body that fails to parse, or is not
    // an object, is dropped without a word.
    while (auto frame = decoder.next())
    {
        if (auto* node = json_from_string (frame->json.c_str(), nullptr))
        {
            if (JSON_NODE_HOLDS_OBJECT (node))
                handleCommand (Command { json_node_get_object (node), &frame->data });
            json_node_unref (node);
        }
        // The handler may have closed the channel, for example through a failed send, so no
        // further frames run and the watch is removed.
        if (isClosed)
            return false;
    }

    // A decoder failure is treated like end of stream.
    return ! decoder.failed();
}

void Channel::send (std::string_view body, std::string_view data)
{
    // Once closed, reports are silently dropped.
    if (isClosed)
        return;

    std::vector<std::uint8_t> bytes;
    // A frame that appendFrame refuses is not sent, and the channel stays open.
    if (! wire::appendFrame (bytes, body, data.data(), data.size()))
        return;

    std::size_t written = 0;
    // Partial writes are resumed; a zero-byte write or any error other than EINTR closes the
    // channel.
    while (written < bytes.size())
    {
        const auto count = write (output, bytes.data() + written, bytes.size() - written);
        if (count > 0)
            written += static_cast<std::size_t> (count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
        {
            close();
            return;
        }
    }
}

void Channel::close()
{
    // Idempotent, so onClosed runs at most once however many paths reach here.
    if (isClosed)
        return;
    isClosed = true;
    if (closed)
        closed();
}
} // namespace kestrune::web::helper
