/*
 * Maps exact request paths from the page to files embedded in BinaryData. Each match is returned
 * as a freshly copied UiResource carrying its MIME type. Text types declare UTF-8 so the browser
 * decodes them correctly; fonts and the image are served as raw bytes.
 */
#include "UiResources.h"

#include <BinaryData.h>

#include <cstring>

namespace Kestrune
{
// The optional this returns always holds a value. Only getUiResource produces nothing, and only
// for an unknown path.
std::optional<UiResource> makeUiResource (const char* data, int size, const char* mimeType)
{
    UiResource resource;
    // A negative size is clamped to 0 and gives empty data. memcpy is skipped on empty data, so
    // data is not read at all in that case.
    resource.data.resize (static_cast<size_t> (std::max (size, 0)));
    if (! resource.data.empty())
        std::memcpy (resource.data.data(), data, resource.data.size());
    resource.mimeType = mimeType;
    return resource;
}

std::optional<UiResource> getUiResource (const juce::String& path)
{
    constexpr auto html = "text/html; charset=utf-8";
    constexpr auto css = "text/css; charset=utf-8";
    constexpr auto js = "application/javascript; charset=utf-8";
    constexpr auto woff2 = "font/woff2";

    // Two spellings serve the same markup.
    if (path == "/" || path == "/index.html")
        return makeUiResource (BinaryData::index_html, BinaryData::index_htmlSize, html);
    if (path == "/css/styles.css")
        return makeUiResource (BinaryData::styles_css, BinaryData::styles_cssSize, css);
    if (path == "/js/app.js")
        return makeUiResource (BinaryData::app_js, BinaryData::app_jsSize, js);
    if (path == "/js/i18n.js")
        return makeUiResource (BinaryData::i18n_js, BinaryData::i18n_jsSize, js);
    if (path == "/js/juce/index.js")
        return makeUiResource (BinaryData::index_js, BinaryData::index_jsSize, js);
    if (path == "/js/juce/check_native_interop.js")
        return makeUiResource (BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, js);
    // The only image type served, so its MIME type is written inline.
    if (path == "/img/insects.png")
        return makeUiResource (BinaryData::insects_png, BinaryData::insects_pngSize, "image/png");
    if (path == "/css/eb-garamond.css")
        return makeUiResource (BinaryData::ebgaramond_css, BinaryData::ebgaramond_cssSize, css);
    if (path == "/fonts/EBGaramond-Regular.woff2")
        return makeUiResource (BinaryData::EBGaramondRegular_woff2, BinaryData::EBGaramondRegular_woff2Size, woff2);
    if (path == "/fonts/EBGaramond-Italic.woff2")
        return makeUiResource (BinaryData::EBGaramondItalic_woff2, BinaryData::EBGaramondItalic_woff2Size, woff2);
    if (path == "/fonts/EBGaramond-Bold.woff2")
        return makeUiResource (BinaryData::EBGaramondBold_woff2, BinaryData::EBGaramondBold_woff2Size, woff2);
    // Every other path gets nothing, including paths that differ only in case or carry a query.
    return std::nullopt;
}
} // namespace Kestrune
