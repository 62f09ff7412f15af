/*
 * Builds and reads the framed byte stream between this process and the helper. Each frame is a
 * header holding the JSON length, then the data length, each as four little-endian bytes, followed
 * by the JSON text and then the raw data. appendFrame writes frames into a growing byte vector.
 * FrameDecoder::feed buffers whatever arrives, and next() hands out whole frames in order until a
 * header exceeds the size limits, after which it stays failed. quoteJson turns arbitrary bytes
 * into a JSON string literal that is always valid UTF-8.
 */
#include "Frame.h"

#include <cstring>

namespace kestrune::web::wire
{
namespace
{
// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void putUint32 (std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t> (value >> (8 * i));
}

std::uint32_t getUint32 (const std::uint8_t* in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t> (in[i]) << (8 * i);
    return value;
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 if there is none.
std::size_t validUtf8Length (std::string_view text, std::size_t i)
{
    const auto byte = [&] (std::size_t k) { return static_cast<unsigned char> (text[k]); };
    const auto lead = byte (i);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;

    // The lead byte gives the length and the top bits of the code point: 0xC3 starts a 2-byte
    // sequence with bits 0x03.
    if (lead < 0x80)
        return 1;
    if ((lead & 0xe0) == 0xc0)
        length = 2, codePoint = lead & 0x1fu;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, codePoint = lead & 0x0fu;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, codePoint = lead & 0x07u;
    else
        return 0;

    // A sequence cut off by the end of the text counts as invalid.
    if (i + length > text.size())
        return 0;

    for (std::size_t k = 1; k < length; ++k)
    {
        if ((byte (i + k) & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte (i + k) & 0x3fu);
    }

    // Rejects overlong forms (C0 80 decodes to 0, below 0x80 for length 2), surrogates and values
    // past U+10FFFF. The entries for lengths 0 and 1 are never used.
    static constexpr std::uint32_t smallestForLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (codePoint < smallestForLength[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;

    return length;
}
} // namespace

bool appendFrame (std::vector<std::uint8_t>& out, std::string_view json, const void* data, std::size_t dataSize)
{
    // On false, out is left unchanged.
    if (! fitsInFrame (json.size(), dataSize))
        return false;

    // Appends after what out already holds, so several frames can queue in one buffer.
    const auto start = out.size();
    out.resize (start + frameHeaderSize + json.size() + dataSize);
    auto* header = out.data() + start;
    putUint32 (header, static_cast<std::uint32_t> (json.size()));
    putUint32 (header + 4, static_cast<std::uint32_t> (dataSize));

    // Both copies are guarded, so data may be null when dataSize is 0.
    if (! json.empty())
        std::memcpy (header + frameHeaderSize, json.data(), json.size());
    if (dataSize > 0)
        std::memcpy (header + frameHeaderSize + json.size(), data, dataSize);

    return true;
}

void FrameDecoder::feed (const void* bytes, std::size_t size)
{
    // Once the decoder has failed, all later input is ignored.
    if (hasFailed || size == 0)
        return;

    // Drop what has been consumed before growing, so the buffer stays the size of one frame.
    if (readPosition > 0 && readPosition == buffer.size())
    {
        buffer.clear();
        readPosition = 0;
    }
    else if (readPosition > (1u << 16) && readPosition * 2 > buffer.size())
    {
        // Only shifts the buffer when more than 64 KiB is consumed and that is over half the
        // buffer: 70000 read of 100000 moves the 30000 unread bytes to the front.
        buffer.erase (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (readPosition));
        readPosition = 0;
    }

    const auto* in = static_cast<const std::uint8_t*> (bytes);
    buffer.insert (buffer.end(), in, in + size);
}

std::optional<Frame> FrameDecoder::next()
{
    if (hasFailed || buffer.size() - readPosition < frameHeaderSize)
        return std::nullopt;

    const auto* header = buffer.data() + readPosition;
    const std::size_t jsonSize = getUint32 (header);
    const std::size_t dataSize = getUint32 (header + 4);

    // Checked before waiting for the body, so a corrupt header cannot make the buffer grow without
    // bound. The failure is permanent and frees the memory.
    if (jsonSize > maxFrameJsonSize || dataSize > maxFrameDataSize)
    {
        hasFailed = true;
        buffer.clear();
        buffer.shrink_to_fit();
        readPosition = 0;
        return std::nullopt;
    }

    // An incomplete frame stays buffered, and the next call reads the same header again.
    if (buffer.size() - readPosition < frameHeaderSize + jsonSize + dataSize)
        return std::nullopt;

    Frame frame;
    const auto* body = header + frameHeaderSize;
    frame.json.assign (reinterpret_cast<const char*> (body), jsonSize);
    frame.data.assign (body + jsonSize, body + jsonSize + dataSize);
    // The read position only moves once a whole frame has been copied out.
    readPosition += frameHeaderSize + jsonSize + dataSize;
    return frame;
}

std::string quoteJson (std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve (text.size() + 2);
    out += '"';

    for (std::size_t i = 0; i < text.size();)
    {
        const auto c = static_cast<unsigned char> (text[i]);
        const auto length = validUtf8Length (text, i);

        if (length == 0)
        {
            out += "\\ufffd";
            ++i;
            continue;
        }

        // E2 80 A8 is U+2028 and E2 80 A9 is U+2029; the 0xfe mask matches both last bytes.
        if (length > 1)
        {
            // U+2028 and U+2029 are valid in JSON but end a line in older script parsers.
            if (length == 3 && c == 0xe2 && static_cast<unsigned char> (text[i + 1]) == 0x80 &&
                (static_cast<unsigned char> (text[i + 2]) & 0xfe) == 0xa8)
                out += (text[i + 2] == static_cast<char> (0xa8)) ? "\\u2028" : "\\u2029";
            else
                out.append (text.substr (i, length));
            i += length;
            continue;
        }

        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7f)
            {
                out += "\\u00";
                out += hexDigits[c >> 4];
                out += hexDigits[c & 0xf];
            }
            else
            {
                // All other ASCII, including '/', is copied unchanged.
                out += static_cast<char> (c);
            }
        }
        ++i;
    }

    out += '"';
    return out;
}
} // namespace kestrune::web::wire
