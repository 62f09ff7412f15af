/*
 * Tests the wire framing and JSON quoting. appendFrame writes a fixed header of two little-endian
 * lengths, JSON first and data second, followed by both parts. FrameDecoder collects bytes passed
 * to feed() in whatever pieces they arrive, and next() hands back each complete frame in order.
 * Once a header asks for more than the limits allow, the decoder stays failed. quoteJson is
 * checked against escapes, invalid UTF-8 and characters that could end a line.
 */
#include "wire/Frame.h"

#include <gtest/gtest.h>

#include <random>

using kestrune::web::wire::appendFrame;
using kestrune::web::wire::Frame;
using kestrune::web::wire::FrameDecoder;
using kestrune::web::wire::frameHeaderSize;
using kestrune::web::wire::maxFrameDataSize;
using kestrune::web::wire::maxFrameJsonSize;
using kestrune::web::wire::quoteJson;

namespace
{
std::vector<std::uint8_t> bytesOf (std::string_view text)
{
    return { text.begin(), text.end() };
}

// Calls next() until it comes back empty, moving each frame out, so one call collects every frame
// that is complete so far.
std::vector<Frame> decodeAll (FrameDecoder& decoder)
{
    std::vector<Frame> frames;
    while (auto frame = decoder.next())
        frames.push_back (std::move (*frame));
    return frames;
}
} // namespace

TEST (FrameCodec, HeaderIsLittleEndianLengthsOfBothParts)
{
    std::vector<std::uint8_t> out;
    const auto data = bytesOf ("abc");
    ASSERT_TRUE (appendFrame (out, R"({"cmd":"x"})", data.data(), data.size()));

    const std::vector<std::uint8_t> header (out.begin(), out.begin() + frameHeaderSize);
    // 11 is the length of the JSON text and 3 the length of "abc", each written low byte first.
    EXPECT_EQ (header, (std::vector<std::uint8_t> { 11, 0, 0, 0, 3, 0, 0, 0 }));
    EXPECT_EQ (std::string (out.begin() + frameHeaderSize, out.end()), R"({"cmd":"x"}abc)");
}

TEST (FrameCodec, FramesSurviveAnySplitOfTheStream)
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> binary (70000);
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<std::uint8_t> (i * 7 + 3); // includes zero bytes
    appendFrame (stream, R"({"cmd":"resource","status":200})", binary.data(), binary.size());
    appendFrame (stream, R"({"cmd":"emit"})");
    // A frame with both parts empty is only its header and must still decode as a frame of its
    // own.
    appendFrame (stream, "", nullptr, 0);

    // A fixed seed makes every round's split the same on each run.
    std::mt19937 random (42);
    for (int round = 0; round < 20; ++round)
    {
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t position = 0; position < stream.size();)
        {
            // Round 0 feeds one byte at a time; later rounds feed pieces of 1 to 9000 bytes, so
            // the 70000-byte data part always spans several feeds.
            const auto piece = std::min<std::size_t> (stream.size() - position, 1 + random() % (round == 0 ? 1 : 9000));
            decoder.feed (stream.data() + position, piece);
            position += piece;
            // Draining after each feed checks that a partial frame is held back until its last
            // byte arrives.
            for (auto& frame : decodeAll (decoder))
                frames.push_back (std::move (frame));
        }

        ASSERT_EQ (frames.size(), 3u);
        EXPECT_EQ (frames[0].json, R"({"cmd":"resource","status":200})");
        EXPECT_EQ (frames[0].data, binary);
        EXPECT_EQ (frames[1].json, R"({"cmd":"emit"})");
        EXPECT_TRUE (frames[1].data.empty());
        EXPECT_TRUE (frames[2].json.empty());
        EXPECT_FALSE (decoder.failed());
    }
}

TEST (FrameCodec, IncompleteFrameWaitsForTheRest)
{
    std::vector<std::uint8_t> stream;
    appendFrame (stream, R"({"a":1})");
    FrameDecoder decoder;
    // Everything but the last byte: the header is whole but the body is not, so no frame comes out
    // yet.
    decoder.feed (stream.data(), stream.size() - 1);
    EXPECT_FALSE (decoder.next().has_value());
    decoder.feed (&stream.back(), 1);
    EXPECT_TRUE (decoder.next().has_value());
}

TEST (FrameCodec, OversizedHeadersFailForGoodAndOversizedPartsAreRefused)
{
    // Every bit of one length is set, once for the JSON slot and once for the data slot, and the
    // other length is zero.
    for (const auto& header : { std::vector<std::uint8_t> { 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0 },
                                std::vector<std::uint8_t> { 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff } })
    {
        FrameDecoder decoder;
        decoder.feed (header.data(), header.size());
        EXPECT_FALSE (decoder.next().has_value());
        EXPECT_TRUE (decoder.failed());

        // After a failure even a well-formed frame gives nothing, so the failure is permanent.
        std::vector<std::uint8_t> good;
        appendFrame (good, "{}");
        decoder.feed (good.data(), good.size());
        EXPECT_FALSE (decoder.next().has_value());
    }

    std::vector<std::uint8_t> out;
    // One byte over the JSON limit.
    const std::string hugeJson (maxFrameJsonSize + 1, ' ');
    EXPECT_FALSE (appendFrame (out, hugeJson));
    std::uint8_t byte = 0;
    EXPECT_FALSE (appendFrame (out, "{}", &byte, maxFrameDataSize + 1));
    // Neither refused call appended anything, not even a header.
    EXPECT_TRUE (out.empty());
}

TEST (QuoteJson, EscapesEverythingThatCouldEndTheStringOrTheLine)
{
    // Valid multi-byte sequences and "</script>" pass through unchanged. Control characters,
    // quotes, backslashes and the two line-separator characters are escaped. Each byte of an
    // invalid sequence becomes one replacement character, so the overlong pair gives two and the
    // surrogate's three bytes give three.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "\"plain\"" },
        { "a\"b\\c", R"("a\"b\\c")" },
        { "line\nbreak\r\ttab", R"("line\nbreak\r\ttab")" },
        { std::string ("nul\0x", 5), R"("nul\u0000x")" },
        { "\x1f\x7f", R"("\u001f\u007f")" },
        { "</script>", "\"</script>\"" },
        { "caf\xc3\xa9 \xe4\xb8\xad", "\"caf\xc3\xa9 \xe4\xb8\xad\"" },
        { "\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")" },
        { "\xf0\x9f\x8e\xb9", "\"\xf0\x9f\x8e\xb9\"" },
        { "bad\xff", R"("bad\ufffd")" },
        { "\xc3", R"("\ufffd")" },                     // truncated sequence
        { "\xc0\xaf", R"("\ufffd\ufffd")" },           // overlong encoding of '/'
        { "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")" }, // a lone surrogate
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (quoteJson (input), expected) << "input: " << input;
}
