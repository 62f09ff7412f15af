/*
 * Parses URIs with GLib, keeping their percent-encoding, and derives from them an origin string or
 * the path a resource provider is asked for. Each public function parses its argument, compares or
 * builds through the internal originOf on the parsed GUri, and releases that GUri before
 * returning.
 */
#include "Uri.h"

#include <glib.h>

namespace kestrune::web::helper
{
namespace
{
// Percent-encoding is kept as it is: the provider sees the path exactly as the page wrote it.
GUri* parse (const char* uri)
{
    return uri != nullptr ? g_uri_parse (uri, G_URI_FLAGS_ENCODED, nullptr) : nullptr;
}

std::string originOf (GUri* parsed)
{
    const auto* host = g_uri_get_host (parsed);
    if (host == nullptr || *host == '\0')
        return {};

    std::string origin = std::string (g_uri_get_scheme (parsed)) + "://" + host;
    if (const auto port = g_uri_get_port (parsed); port > 0)
        origin += ":" + std::to_string (port);
    return origin;
}
} // namespace

std::string originOf (const char* uri)
{
    auto* parsed = parse (uri);
    if (parsed == nullptr)
        return {};

    auto origin = originOf (parsed);
    g_uri_unref (parsed);
    return origin;
}

std::optional<std::string> resourcePathOf (const char* uri, const std::string& origin)
{
    auto* parsed = parse (uri);
    if (parsed == nullptr)
        return std::nullopt;

    std::optional<std::string> path;
    // A URI whose origin differs leaves path empty, which the caller receives as nothing.
    if (originOf (parsed) == origin)
    {
        path = g_uri_get_path (parsed);
        if (path->empty())
            path = "/";
        if (const auto* query = g_uri_get_query (parsed); query != nullptr)
            *path += std::string ("?") + query;
    }
    g_uri_unref (parsed);
    return path;
}
} // namespace kestrune::web::helper
