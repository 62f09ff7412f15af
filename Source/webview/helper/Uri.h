#pragma once

#include <optional>
#include <string>

// Reading the addresses the web view asks for. GLib only, so that tests can use it without GTK.
namespace kestrune::web::helper
{
// The origin (scheme://host[:port]) of a URI, or an empty string if it has none.
std::string originOf (const char* uri);

// What the resource provider is asked for when the page requests uri: its path, with the query if
// there is one, still percent-encoded as requested ("/" for an empty path). Taken from the parsed
// URI, so user information or a port never leaks into it. Nothing when uri is not an address of
// the given origin.
std::optional<std::string> resourcePathOf (const char* uri, const std::string& origin);
} // namespace kestrune::web::helper
