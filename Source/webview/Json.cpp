/*
 * Serialises a juce::var to JSON by recursive descent into a memory stream. write dispatches on
 * the kind of var, handing text to writeString and floating-point values to writeDouble. The two
 * public functions wrap that stream into a String. Every character at or above 0x7f and every
 * control character is escaped, so the output is pure ASCII.
 */
#include "Json.h"

#include <charconv>
#include <cmath>

namespace kestrune::web
{
namespace
{
void writeEscapedUnit (juce::MemoryOutputStream& out, uint32_t unit)
{
    out << "\\u" << juce::String::toHexString (static_cast<int> (unit)).paddedLeft ('0', 4);
}

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // getAndAdvance yields whole code points rather than UTF-16 units, which is why the
        // supplementary range is split below.
        const auto c = static_cast<uint32_t> (p.getAndAdvance());

        if (c == '"')
            out << "\\\"";
        else if (c == '\\')
            out << "\\\\";
        else if (c == '\n')
            out << "\\n";
        else if (c == '\r')
            out << "\\r";
        else if (c == '\t')
            out << "\\t";
        else if (c >= 0x20 && c < 0x7f)
            out << static_cast<char> (c);
        else if (c >= 0x10000)
        {
            const auto v = c - 0x10000;
            writeEscapedUnit (out, 0xd800 + (v >> 10));
            writeEscapedUnit (out, 0xdc00 + (v & 0x3ff));
        }
        else
            writeEscapedUnit (out, c);
    }

    out << '"';
}

void writeDouble (juce::MemoryOutputStream& out, double d)
{
    if (! std::isfinite (d))
    {
        // JSON has no NaN or Infinity, so non-finite values are written as null.
        out << "null";
        return;
    }

    // Shortest text that reads back as the same double.
    char buffer[32];
    // 32 bytes covers the longest shortest-form double, which is about 24 characters.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), d);
    out.write (buffer, static_cast<size_t> (result.ptr - buffer));
}

void write (juce::MemoryOutputStream& out, const juce::var& value)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isBool())
        out << (static_cast<bool> (value) ? "true" : "false");
    else if (value.isInt() || value.isInt64())
        out << juce::String (static_cast<juce::int64> (value));
    else if (value.isDouble())
        writeDouble (out, static_cast<double> (value));
    else if (const auto* array = value.getArray())
    {
        out << '[';

        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ',';

            write (out, array->getReference (i));
        }

        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        bool first = true;

        for (const auto& property : object->getProperties())
        {
            // Methods are skipped before the comma is written, and first only clears on a written
            // property, so no stray comma appears.
            if (property.value.isMethod())
                continue;

            if (! first)
                out << ',';

            first = false;
            writeString (out, property.name.toString());
            out << ':';
            write (out, property.value);
        }

        out << '}';
    }
    else
        out << "null";
}
} // namespace

juce::String toJson (const juce::var& value)
{
    juce::MemoryOutputStream out;
    write (out, value);
    // The stream holds only ASCII, so reading it as UTF-8 gives the same text.
    return out.toUTF8();
}

juce::String toJsonStringLiteral (const juce::String& text)
{
    juce::MemoryOutputStream out;
    writeString (out, text);
    return out.toUTF8();
}
} // namespace kestrune::web
