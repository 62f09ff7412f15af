#pragma once

#include "../wire/Frame.h"

#include <glib.h>
#include <json-glib/json-glib.h>

#include <functional>
#include <string>
#include <string_view>

namespace kestrune::web::helper
{
// One command from the plug-in: its JSON body, parsed, and the raw bytes that came with it.
struct Command
{
    JsonObject* body = nullptr;
    const std::vector<std::uint8_t>* data = nullptr;

    std::string name() const;
    std::string getString (const char* property) const;
    double getNumber (const char* property, double fallback = 0.0) const;
    bool getBool (const char* property) const;
};

// The helper's end of the pipes: commands arrive on one descriptor, reports leave on the other.
// Reading runs from the GLib main loop; the end of the input stream ends the helper.
class Channel
{
public:
    using CommandHandler = std::function<void (const Command&)>;

    Channel (int inputFd, int outputFd, CommandHandler handler, std::function<void()> onClosed);
    ~Channel();

    Channel (const Channel&) = delete;
    Channel& operator= (const Channel&) = delete;

    // Sends a report: body is a JSON object text, data optional raw bytes.
    void send (std::string_view body, std::string_view data = {});

private:
    static gboolean onInputReady (gint fd, GIOCondition condition, gpointer self);
    bool readAvailable();
    void close();

    int input, output;
    guint watch = 0;
    CommandHandler handleCommand;
    std::function<void()> closed;
    wire::FrameDecoder decoder;
    bool isClosed = false;
};
} // namespace kestrune::web::helper
