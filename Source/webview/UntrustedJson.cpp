/*
 * Parses JSON from an outside source into juce::var without recursion. Reader keeps an explicit
 * stack of open containers, so nesting depth is bounded by limits.maxDepth rather than by the call
 * stack. read starts one value at a time: a scalar is attached to the innermost container, and
 * containers close as their brackets arrive, each handing itself to its parent. Byte size, depth
 * and the total count of object members are capped by JsonLimits. Any syntax error or exceeded
 * limit returns nullopt rather than a partial value.
 */
#include "UntrustedJson.h"

#include <charconv>
#include <limits>
#include <string>
#include <vector>

namespace kestrune::web
{
namespace
{
class Reader
{
public:
    // Both the text and limits are held by reference, so they must outlive the Reader.
    // parseUntrustedJson uses it within one expression.
    Reader (std::string_view textToRead, const JsonLimits& limitsToUse)
        : text (textToRead)
        , limits (limitsToUse)
    {
    }

    std::optional<juce::var> read()
    {
        if (text.size() > limits.maxBytes)
            return std::nullopt;

        std::optional<juce::var> result;

        for (;;)
        {
            skipWhitespace();
            juce::var value;

            // A value: either a complete scalar, or the start of a container.
            if (! readValueStart (value))
                return std::nullopt;

            // Only readValueStart leaves value undefined, and it does so to signal that a
            // container was opened.
            if (value.isUndefined())
                continue; // a container was opened; its first member or element follows

            // Closes every container that ends here, handing each finished value to its parent.
            for (;;)
            {
                // An empty stack means the top-level value is finished. Anything but white space
                // after it is refused, so "1 2" fails.
                if (open.empty())
                {
                    skipWhitespace();
                    if (position != text.size())
                        return std::nullopt;
                    return value;
                }

                auto& parent = open.back();
                if (parent.isObject)
                    parent.value.getDynamicObject()->setProperty (parent.key, value);
                else
                    parent.value.getArray()->add (value);

                skipWhitespace();
                // After a comma an object needs its next key before the outer loop reads the
                // value. A trailing comma, as in "[1,]", fails because ']' then goes to
                // readNumber.
                if (consume (','))
                {
                    if (parent.isObject && ! readKey())
                        return std::nullopt;
                    break;
                }
                // A mismatched closer, as in "[1}", is refused.
                if (! consume (parent.isObject ? '}' : ']'))
                    return std::nullopt;

                // The finished container becomes the value for its own parent, so "[[1]]" closes
                // both arrays in this loop.
                value = std::move (parent.value);
                open.pop_back();
            }
        }
    }

private:
    // One open container: the object or array being filled, the key waiting for its value (objects
    // only), and which kind it is.
    struct Container
    {
        juce::var value;
        juce::Identifier key;
        bool isObject;
    };

    // Reads a scalar into value, or opens a container and leaves value undefined.
    bool readValueStart (juce::var& value)
    {
        if (position >= text.size())
            return false;

        const auto c = text[position];

        if (c == '{' || c == '[')
        {
            ++position;
            // With maxDepth 2, the third '[' in "[[[" fails here because two containers are
            // already open.
            if (static_cast<int> (open.size()) >= limits.maxDepth)
                return false;

            const bool isObject = c == '{';
            open.push_back ({ isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()),
                              {},
                              isObject });
            skipWhitespace();

            // An empty container is complete at once.
            if (consume (isObject ? '}' : ']'))
            {
                // "{}" or "[]" is a finished value at once and is handed on like a scalar.
                value = std::move (open.back().value);
                open.pop_back();
                return true;
            }

            value = juce::var::undefined();
            // An object must start with a key, so "{1:2}" fails in readKey.
            return ! isObject || readKey();
        }

        if (c == '"')
        {
            std::string s;
            if (! readString (s))
                return false;
            value = juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
            return true;
        }

        // consumeWord matches only a prefix. In "[truex]" the 'x' is caught later, when a ',' or
        // ']' is required.
        if (consumeWord ("true"))
            return value = true, true;
        if (consumeWord ("false"))
            return value = false, true;
        if (consumeWord ("null"))
            return value = juce::var(), true;

        // Everything else must parse as a number or the document is refused.
        return readNumber (value);
    }

    // Reads `"name" :` of the innermost object.
    bool readKey()
    {
        skipWhitespace();
        std::string name;
        // memberCount spans the whole document, not one object. Keys with an empty name are
        // refused.
        if (++memberCount > limits.maxObjectMembers || ! readString (name) || name.empty())
            return false;

        open.back().key = juce::Identifier (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
        skipWhitespace();
        return consume (':');
    }

    bool readString (std::string& out)
    {
        if (! consume ('"'))
            return false;

        while (position < text.size())
        {
            // Bytes are copied one at a time, so multi-byte UTF-8 sequences pass through
            // unchanged.
            const auto c = static_cast<unsigned char> (text[position++]);

            if (c == '"')
                return true;
            // JSON forbids raw control characters inside strings.
            if (c < 0x20)
                return false;
            if (c != '\\')
            {
                out += static_cast<char> (c);
                continue;
            }

            if (position >= text.size())
                return false;

            switch (text[position++])
            {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u':
            {
                std::uint32_t unit = 0;
                if (! readHex4 (unit))
                    return false;

                // A surrogate pair makes one code point; a lone surrogate becomes U+FFFD.
                if (unit >= 0xd800 && unit < 0xdc00 && text.substr (position, 2) == "\\u")
                {
                    const auto afterHigh = position;
                    position += 2;
                    std::uint32_t low = 0;
                    if (readHex4 (low) && low >= 0xdc00 && low < 0xe000)
                        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                    else
                        position = afterHigh;
                }
                // Either half of a surrogate left unpaired becomes U+FFFD.
                if (unit >= 0xd800 && unit < 0xe000)
                    unit = 0xfffd;
                appendUtf8 (out, unit);
                break;
            }
            default:
                return false;
            }
        }

        return false;
    }

    bool readHex4 (std::uint32_t& unit)
    {
        // position never exceeds text.size(), so this subtraction cannot wrap.
        if (text.size() - position < 4)
            return false;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit =
                juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (text[position++]));
            if (digit < 0)
                return false;
            // Each digit shifts in four bits: "00e9" gives 0xe9. The caller's unit must start at
            // 0.
            unit = (unit << 4) | static_cast<std::uint32_t> (digit);
        }
        return true;
    }

    static void appendUtf8 (std::string& out, std::uint32_t codePoint)
    {
        // For example, 0xe9 becomes 0xc3 0xa9. Code points reaching here are at most 0x10FFFF, so
        // four bytes are enough.
        if (codePoint < 0x80)
        {
            out += static_cast<char> (codePoint);
        }
        else if (codePoint < 0x800)
        {
            out += static_cast<char> (0xc0 | (codePoint >> 6));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else if (codePoint < 0x10000)
        {
            out += static_cast<char> (0xe0 | (codePoint >> 12));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xf0 | (codePoint >> 18));
            out += static_cast<char> (0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char> (0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (codePoint & 0x3f));
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber (juce::var& value)
    {
        // start includes any '-', so the sign is part of the text converted below.
        const auto start = position;
        const auto digits = [this]
        {
            const auto first = position;
            while (position < text.size() && text[position] >= '0' && text[position] <= '9')
                ++position;
            return position - first;
        };

        consume ('-');
        const auto integerStart = position;
        const auto integerDigits = digits();
        // Refuses a lone "-" and leading zeros such as "01"; "0" and "-0" pass.
        if (integerDigits == 0 || (integerDigits > 1 && text[integerStart] == '0'))
            return false;

        bool isInteger = true;
        if (consume ('.'))
        {
            isInteger = false;
            if (digits() == 0)
                return false;
        }
        // The exponent sign is optional; only one of '+' or '-' is consumed.
        if (consume ('e') || consume ('E'))
        {
            isInteger = false;
            if (! consume ('+'))
                consume ('-');
            if (digits() == 0)
                return false;
        }

        const auto* first = text.data() + start;
        const auto* last = text.data() + position;

        // Values in int range become int and larger ones int64. Beyond int64, from_chars fails and
        // the text falls through to double, as with "9223372036854775808".
        if (isInteger)
        {
            juce::int64 integer = 0;
            if (const auto result = std::from_chars (first, last, integer);
                result.ec == std::errc() && result.ptr == last)
            {
                if (integer >= std::numeric_limits<int>::min() && integer <= std::numeric_limits<int>::max())
                    value = static_cast<int> (integer);
                else
                    value = integer;
                return true;
            }
        }

        double number = 0;
        const auto result = std::from_chars (first, last, number);
        // The grammar above has already validated the text, so from_chars must consume all of it.
        if (result.ptr != last)
            return false;
        if (result.ec == std::errc::result_out_of_range)
        {
            // Too large is infinite (written back as null), too small is zero.
            const auto exponent =
                std::string_view (first, static_cast<std::size_t> (last - first)).find_first_of ("eE");
            // Digits always follow 'e' or its sign, so first[exponent + 1] lies in the text.
            // "1e-400" becomes 0 and "-1e400" becomes −infinity.
            const bool tiny = exponent != std::string_view::npos && first[exponent + 1] == '-';
            number = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            if (*first == '-')
                number = -number;
        }
        else if (result.ec != std::errc())
        {
            return false;
        }
        value = number;
        return true;
    }

    void skipWhitespace()
    {
        // Only the four white-space characters JSON allows.
        while (position < text.size() &&
               (text[position] == ' ' || text[position] == '\t' || text[position] == '\n' || text[position] == '\r'))
            ++position;
    }

    bool consume (char c)
    {
        if (position < text.size() && text[position] == c)
        {
            ++position;
            return true;
        }
        return false;
    }

    bool consumeWord (std::string_view word)
    {
        // substr stops at the end of the text, so near the end it returns a shorter view that
        // cannot equal word.
        if (text.substr (position, word.size()) != word)
            return false;
        position += word.size();
        return true;
    }

    // Not owned; the caller's bytes must stay alive while reading.
    std::string_view text;
    const JsonLimits& limits;
    std::size_t position = 0;
    // Counts every key read in the document against limits.maxObjectMembers.
    int memberCount = 0;
    // The back is the innermost open container; its size is the current depth.
    std::vector<Container> open;
};
} // namespace

std::optional<juce::var> parseUntrustedJson (std::string_view utf8, const JsonLimits& limits)
{
    return Reader (utf8, limits).read();
}

std::optional<juce::var> parseUntrustedJson (const juce::String& text, const JsonLimits& limits)
{
    // Measured first: a text over the limit is never copied.
    if (text.getNumBytesAsUTF8() > limits.maxBytes)
        return std::nullopt;
    // The view spans exactly the UTF-8 bytes, without the terminating zero.
    return parseUntrustedJson (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), limits);
}
} // namespace kestrune::web
