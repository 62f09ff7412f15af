/*
 * Checks the page files that getUiResource serves against the same files in KESTRUNE_PAGE_DIR.
 * Each known path must give the expected MIME type and bytes identical to the file, and the binary
 * files must start with their format signatures. Any other spelling of a path finds nothing. Each
 * answer is a separate copy, so changing one answer leaves later lookups intact.
 */
#include "UiResources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Kestrune::getUiResource;

const juce::File pageDir { KESTRUNE_PAGE_DIR };

// A missing or unreadable file gives an empty block. The size check below makes that a failure
// instead of a match with an empty resource.
juce::MemoryBlock fileBytes (const juce::String& relativePath)
{
    juce::MemoryBlock block;
    pageDir.getChildFile (relativePath).loadFileAsData (block);
    return block;
}

// Copies the resource bytes into a MemoryBlock so that they compare with fileBytes using ==.
juce::MemoryBlock bytesOf (const Kestrune::UiResource& resource)
{
    return { resource.data.data(), resource.data.size() };
}

TEST (UiResources, ServesEveryPageFileByItsPathWithItsType)
{
    // "/" serves index.html. Text types carry charset utf-8 and binary types carry none.
    const struct
    {
        const char* path;
        const char* file;
        const char* mimeType;
    } files[] = {
        { "/", "index.html", "text/html; charset=utf-8" },
        { "/index.html", "index.html", "text/html; charset=utf-8" },
        { "/css/styles.css", "css/styles.css", "text/css; charset=utf-8" },
        { "/js/app.js", "js/app.js", "application/javascript; charset=utf-8" },
        { "/js/i18n.js", "js/i18n.js", "application/javascript; charset=utf-8" },
        { "/js/juce/index.js", "js/juce/index.js", "application/javascript; charset=utf-8" },
        { "/js/juce/check_native_interop.js", "js/juce/check_native_interop.js",
          "application/javascript; charset=utf-8" },
        { "/img/insects.png", "img/insects.png", "image/png" },
        { "/css/eb-garamond.css", "css/eb-garamond.css", "text/css; charset=utf-8" },
        { "/fonts/EBGaramond-Regular.woff2", "fonts/EBGaramond-Regular.woff2", "font/woff2" },
        { "/fonts/EBGaramond-Italic.woff2", "fonts/EBGaramond-Italic.woff2", "font/woff2" },
        { "/fonts/EBGaramond-Bold.woff2", "fonts/EBGaramond-Bold.woff2", "font/woff2" },
    };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.path);
        const auto resource = getUiResource (f.path);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, f.mimeType);
        const auto expected = fileBytes (f.file);
        ASSERT_GT (expected.getSize(), 0u);
        EXPECT_EQ (bytesOf (*resource), expected) << "the embedded file differs from " << f.file;
    }
}

TEST (UiResources, SignaturesOfTheBinaryFiles)
{
    const auto png = getUiResource ("/img/insects.png");
    ASSERT_TRUE (png.has_value());
    // A PNG begins with one non-text byte followed by "PNG", hence the offset of 1 and the length
    // of 3.
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (png->data.data()) + 1, 3), "PNG");

    for (auto* font :
         { "/fonts/EBGaramond-Regular.woff2", "/fonts/EBGaramond-Italic.woff2", "/fonts/EBGaramond-Bold.woff2" })
    {
        const auto resource = getUiResource (font);
        ASSERT_TRUE (resource.has_value()) << font;
        // A WOFF2 file begins with the four characters wOF2.
        EXPECT_EQ (juce::String (reinterpret_cast<const char*> (resource->data.data()), 4), "wOF2") << font;
    }
}

TEST (UiResources, PathsMatchExactlyOrNotAtAll)
{
    // Lookups do no case folding, percent decoding or dot-segment resolution. Queries, fragments,
    // trailing spaces, doubled slashes and bare directories also find nothing.
    for (auto* path : { "", "/INDEX.HTML", "index.html", "/css/", "/js/index.js", "/index.html?x=1", "/index.html#top",
                        "/js/../js/app.js", "/js/app.js ", "/%6Ds/app.js", "//index.html", "/fonts/" })
        EXPECT_FALSE (getUiResource (path).has_value()) << "'" << path << "'";
}

TEST (UiResources, ChangingOneAnswerLeavesTheNextUntouched)
{
    // "/" and "/index.html" answer the same embedded file.
    const struct
    {
        const char* changed;
        const char* next;
        const char* file;
        const char* mimeType;
    } cases[] = {
        { "/js/app.js", "/js/app.js", "js/app.js", "application/javascript; charset=utf-8" },
        { "/", "/index.html", "index.html", "text/html; charset=utf-8" },
        { "/index.html", "/", "index.html", "text/html; charset=utf-8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.changed);
        // Overwrites the answer's bytes and type. If answers shared storage, the next lookup would
        // return 0x5a bytes instead of the file; the "/" and "/index.html" pairs test this across
        // the two paths for one file.
        auto answer = getUiResource (c.changed);
        ASSERT_TRUE (answer.has_value());
        std::fill (answer->data.begin(), answer->data.end(), std::byte { 0x5a });
        answer->mimeType = "changed/by-the-test";

        const auto next = getUiResource (c.next);
        ASSERT_TRUE (next.has_value());
        EXPECT_EQ (bytesOf (*next), fileBytes (c.file));
        EXPECT_EQ (next->mimeType, c.mimeType);
    }

    // A size of 0 still yields a resource, with empty data and the given type.
    const auto empty = Kestrune::makeUiResource ("ignored", 0, "text/plain");
    ASSERT_TRUE (empty.has_value());
    EXPECT_TRUE (empty->data.empty());
    EXPECT_EQ (empty->mimeType, "text/plain");
}
} // namespace
