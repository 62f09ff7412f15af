/*
 * Scans XML text in a single forward pass and builds nothing. Each helper that takes Text& moves
 * that shared pointer past one construct (white space, a name, a reference, a quoted value, an
 * attribute list, a comment) and reports whether the construct was well formed. isShallowXml
 * drives the helpers and counts element depth. On failure a helper leaves the pointer
 * mid-construct and the whole scan is refused. A zero character ends the text, and every loop
 * stops on it before advancing.
 */
#include "ShallowXml.h"

#include <cstring>

namespace Kestrune
{
namespace
{
using Text = juce::String::CharPointerType;
using juce::juce_wchar;

bool startsWith (Text p, const char* ascii) noexcept
{
    // p is a copy, so the caller's position does not move. Each ASCII byte is widened through
    // unsigned char before comparing, which keeps bytes above 127 from sign-extending.
    for (; *ascii != 0; ++ascii, ++p)
        if (*p != static_cast<juce_wchar> (static_cast<unsigned char> (*ascii)))
            return false;
    return true;
}

bool startsWithIgnoringCase (Text p, const char* asciiLowerCase) noexcept
{
    // Only the text is lowered, so the pattern must already be lowercase. For example, "AMP;"
    // matches "amp;".
    for (; *asciiLowerCase != 0; ++asciiLowerCase, ++p)
        if (juce::CharacterFunctions::toLowerCase (*p) != static_cast<juce_wchar> (*asciiLowerCase))
            return false;
    return true;
}

// Moves p past the first occurrence of the terminator; false when the text has none.
bool skipPast (Text& p, const char* terminator) noexcept
{
    for (; *p != 0; ++p)
    {
        if (startsWith (p, terminator))
        {
            // Leaves p just past the terminator. With "<!-- a -->x", p ends at 'x'.
            p += static_cast<int> (std::strlen (terminator));
            return true;
        }
    }
    return false;
}

bool isSpace (juce_wchar c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A narrower set than the reader's, which also takes non-ASCII letters: a name the scan stops short of
// is refused by what has to follow a name.
bool isNameChar (juce_wchar c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

void skipSpace (Text& p) noexcept
{
    while (isSpace (*p))
        ++p;
}

bool skipName (Text& p) noexcept
{
    if (! isNameChar (*p))
        return false;
    while (isNameChar (*p))
        ++p;
    return true;
}

// At '&': only references the reader takes exactly as far as this scan does.
bool skipReference (Text& p) noexcept
{
    ++p;
    // These names match case-insensitively, so "&Quot;" is accepted.
    for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWithIgnoringCase (p, named))
        {
            p += static_cast<int> (std::strlen (named));
            return true;
        }
    }
    if (*p != '#')
        return false;
    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;
    // Trace of "&#x41;": hex is true, two digits are read, ';' ends the loop, and the reference is
    // accepted. "&#;" and "&#x;" end with 0 digits and are refused.
    int digits = 0;
    for (; *p != ';'; ++p, ++digits)
    {
        const bool isDigit = hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : (*p >= '0' && *p <= '9');
        // Refuses a 9th hex or 13th decimal digit before ';'. A zero character is not a digit, so
        // an unterminated reference also fails here.
        if (! isDigit || digits == (hex ? 8 : 12))
            return false;
    }
    ++p;
    return digits > 0;
}

bool skipQuoted (Text& p) noexcept
{
    // The opening quote character also closes the value, so the other quote kind may appear inside
    // it.
    const juce_wchar quote = *p;
    ++p;
    while (*p != quote)
    {
        if (*p == 0)
            return false;
        // An '&' inside a value must form a reference that skipReference accepts.
        if (*p == '&')
        {
            if (! skipReference (p))
                return false;
        }
        else
        {
            ++p;
        }
    }
    ++p;
    return true;
}

// Whether a start tag left its element open, closed itself, or could not be followed.
enum class TagEnd
{
    opens,
    closesItself,
    malformed
};

// After "<name": the attributes, then '>' or "/>".
TagEnd skipAttributes (Text& p) noexcept
{
    for (;;)
    {
        skipSpace (p);
        // Checked before any attribute name, so "<a/>" and "<a x='1'/>" both end here.
        if (startsWith (p, "/>"))
        {
            p += 2;
            return TagEnd::closesItself;
        }
        if (*p == '>')
        {
            ++p;
            return TagEnd::opens;
        }
        if (! skipName (p))
            return TagEnd::malformed;
        skipSpace (p);
        if (*p != '=')
            return TagEnd::malformed;
        ++p;
        skipSpace (p);
        // Unquoted attribute values are refused.
        if ((*p != '"' && *p != '\'') || ! skipQuoted (p))
            return TagEnd::malformed;
    }
}

// Comments and processing instructions, which the reader skips wherever it skips white space.
bool skipIgnorable (Text& p, bool& skipped) noexcept
{
    // skipped tells the caller whether a comment or processing instruction was consumed. The
    // function returns false only when one of them has no end.
    skipped = true;
    if (startsWith (p, "<!--"))
        return skipPast (p, "-->");
    if (startsWith (p, "<?"))
        return skipPast (p, "?>");
    skipped = false;
    return true;
}
} // namespace

bool isShallowXml (const juce::String& text, int maxDepth)
{
    Text p = text.getCharPointer();
    int depth = 0;
    bool skipped = false;

    // Before the first element: white space, the declaration, comments and processing instructions.
    for (;;)
    {
        // Consumes the "<?xml ...?>" declaration and any comments, in any order. A "<!DOCTYPE" is
        // not ignorable: it later fails at skipName on '!'.
        skipSpace (p);
        if (! skipIgnorable (p, skipped))
            return false;
        if (! skipped)
            break;
    }

    for (;;)
    {
        const juce_wchar c = *p;
        if (c == 0)
            return false;

        // References and text are accepted only inside the root element. Anything at depth 0 is
        // refused.
        if (c == '&')
        {
            if (depth == 0 || ! skipReference (p))
                return false;
            continue;
        }
        if (c != '<')
        {
            if (depth == 0)
                return false;
            // Character data inside an element is passed over one character at a time.
            ++p;
            continue;
        }

        if (! skipIgnorable (p, skipped))
            return false;
        if (skipped)
            continue;

        if (startsWith (p, "<![CDATA["))
        {
            if (depth == 0 || ! skipPast (p, "]]>"))
                return false;
            continue;
        }
        // Only depth is tracked here. Trace of "<a><b/></a>": depth goes to 1, to 2, back to 1
        // when b closes itself, then to 0 at "</a>", which returns true. Nothing after that point
        // is read.
        if (startsWith (p, "</"))
        {
            if (depth == 0 || ! skipPast (p, ">"))
                return false;
            if (--depth == 0)
                return true;
            continue;
        }

        ++p;
        // Depth rises before the attributes are read, so the root counts as level 1. With maxDepth
        // 8, a ninth nested start tag is refused.
        if (! skipName (p) || ++depth > maxDepth)
            return false;
        switch (skipAttributes (p))
        {
        case TagEnd::opens:
            break;
        case TagEnd::closesItself:
            if (--depth == 0)
                return true;
            break;
        case TagEnd::malformed:
            return false;
        }
    }
}
} // namespace Kestrune
