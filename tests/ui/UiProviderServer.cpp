// Answers the browser tests' page requests with the built page-file provider, so that the tests
// see exactly the paths, MIME types and bytes the plug-in serves.
//
// Protocol on stdin/stdout, all lengths 32-bit little-endian:
//   request: length, path bytes (UTF-8)
//   answer:  0 (no resource), or 1, MIME-type length, MIME type, data length, data
// The process ends at the end of its input.
#include "UiResources.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
constexpr uint32_t maxPathBytes = 64 * 1024;

bool readExactly (void* into, size_t size)
{
    return std::fread (into, 1, size, stdin) == size;
}

bool readLength (uint32_t& length)
{
    unsigned char bytes[4];

    if (! readExactly (bytes, sizeof (bytes)))
        return false;

    length = uint32_t (bytes[0]) | uint32_t (bytes[1]) << 8 | uint32_t (bytes[2]) << 16 | uint32_t (bytes[3]) << 24;
    return true;
}

void writeLength (size_t length)
{
    const unsigned char bytes[] = { static_cast<unsigned char> (length), static_cast<unsigned char> (length >> 8),
                                    static_cast<unsigned char> (length >> 16),
                                    static_cast<unsigned char> (length >> 24) };
    std::fwrite (bytes, 1, sizeof (bytes), stdout);
}
} // namespace

int main()
{
    uint32_t length = 0;

    while (readLength (length))
    {
        if (length > maxPathBytes)
        {
            std::fprintf (stderr, "kestrune_ui_provider: request of %u bytes refused\n", length);
            return 2;
        }

        std::string path (length, '\0');

        if (length > 0 && ! readExactly (path.data(), length))
            return 2;

        const auto resource = Kestrune::getUiResource (juce::String::fromUTF8 (path.data(), int (path.size())));

        if (! resource.has_value())
        {
            std::fputc (0, stdout);
        }
        else
        {
            const auto mimeType = resource->mimeType.toStdString();
            std::fputc (1, stdout);
            writeLength (mimeType.size());
            std::fwrite (mimeType.data(), 1, mimeType.size(), stdout);
            writeLength (resource->data.size());
            std::fwrite (resource->data.data(), 1, resource->data.size(), stdout);
        }

        std::fflush (stdout);
    }

    return 0;
}
