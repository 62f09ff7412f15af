#pragma once

#include "WebBrowserComponent.h"

#include <optional>

namespace Kestrune
{
using UiResource = kestrune::web::WebBrowserComponent::Resource;

// The page file served at path (below the resource-provider root, beginning with "/"), or nothing.
// Paths match exactly: no decoding, trimming or case folding; "/" serves the markup.
std::optional<UiResource> getUiResource (const juce::String& path);

// A fresh copy of size bytes of an embedded file, with its MIME type.
std::optional<UiResource> makeUiResource (const char* data, int size, const char* mimeType);
} // namespace Kestrune
