#pragma once

// The wire between the plug-in and its browser helper process: a stream of frames, each an
// 8-byte header (JSON length, data length, both 32-bit little-endian), a JSON text and optional
// raw bytes. This file is shared by both sides and uses nothing but the standard library.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::web::wire
{
struct Frame
{
    std::string json;
    std::vector<std::uint8_t> data;
};

constexpr std::size_t frameHeaderSize = 8;
constexpr std::size_t maxFrameJsonSize = 16u << 20;
constexpr std::size_t maxFrameDataSize = 512u << 20;

// The largest message of the page (or result of a script) the helper passes on; the browser
// component refuses larger ones itself too.
constexpr std::size_t maxPageMessageSize = 1u << 20;

constexpr bool fitsInFrame (std::size_t jsonSize, std::size_t dataSize)
{
    return jsonSize <= maxFrameJsonSize && dataSize <= maxFrameDataSize;
}

// Appends one frame to out. Returns false (and appends nothing) when a part exceeds its limit.
bool appendFrame (std::vector<std::uint8_t>& out, std::string_view json, const void* data = nullptr,
                  std::size_t dataSize = 0);

// Turns a byte stream, fed in pieces of any size, back into frames. A header announcing more than
// the limits puts the decoder into a failed state for good: the stream cannot be trusted after it.
class FrameDecoder
{
public:
    void feed (const void* bytes, std::size_t size);

    // The next complete frame, if one has arrived.
    std::optional<Frame> next();

    bool failed() const
    {
        return hasFailed;
    }

private:
    std::vector<std::uint8_t> buffer;
    std::size_t readPosition = 0;
    bool hasFailed = false;
};

// The text as a JSON string literal, quotes included. Invalid UTF-8 bytes become U+FFFD so that
// the result is always valid JSON.
std::string quoteJson (std::string_view text);
} // namespace kestrune::web::wire
