/*
 * Checks isShallowXml with a depth limit of 8 against texts it must accept and texts it must
 * refuse. Every accepted text must also parse with the framework's XML reader. The refused texts
 * fail for depth, for entities or document types, for malformed markup, or for bytes the reader
 * decodes differently from how they look. The last check confirms that the framework's reader
 * really treats those bytes as an element.
 */
#include "ShallowXml.h"

#include <gtest/gtest.h>

namespace
{
// Builds depth opening tags followed by as many closing tags, so nested ("<a>", "</a>", 2) gives
// <a><a></a></a>.
juce::String nested (const char* open, const char* close, int depth)
{
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

TEST (ShallowXml, AcceptsPlainXmlWithinTheDepth)
{
    // Comments, processing instructions, CDATA, references and the five named entities add no
    // level, and the tags inside the comment and the CDATA are not elements. Text after the root
    // closes is allowed. The last case is the root plus seven <a>, which makes eight levels, the
    // most a limit of 8 accepts.
    const juce::String accepted[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS uiLanguage=\"en\"><PARAM id=\"partial1\" "
        "value=\"1.0\"/><PARAM id='partial2' value = '0'/></PARAMETERS>",
        "<!-- a comment --><?pi x?>\n<R a=\"&amp;&lt;&GT;&quot;&apos;&#65;&#x41;\">text &amp; more<![CDATA[<x><y>]]>"
        "<!-- <a><a><a> --></R> anything after the root <<<",
        "<R/>",
        "<R>" + nested ("<a>", "</a>", 7) + "</R>",
    };
    for (const auto& text : accepted)
    {
        EXPECT_TRUE (Kestrune::isShallowXml (text, 8)) << text;
        // Each accepted text must also parse with the reader, so acceptance agrees with the reader
        // for every case here.
        EXPECT_NE (juce::parseXML (text), nullptr) << text;
    }
}

TEST (ShallowXml, RefusesDeepOrUnfollowableText)
{
    // Bytes that a state's text keeps as they are and the framework's reader decodes as '<': an over-long
    // encoding.
    const std::string hiddenOpen = "\xc0\xbc"
                                   "a>";
    const auto fromBytes = [] (const std::string& bytes)
    { return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())); };
    // Forty hidden brackets with no plain '<' among them: a check that counted only '<' would see
    // one level.
    std::string hiddenBytes = "<R>";
    for (int i = 0; i < 40; ++i)
        hiddenBytes += hiddenOpen;
    const juce::String hidden = fromBytes (hiddenBytes + "</R>");

    // The first two cases reach nine levels, the second with a self-closing <b/> as the deepest.
    // The rest fail on form: an entity outside the five named ones, a reference with no ';', an
    // unquoted or valueless attribute, or text before the root.
    const std::pair<const char*, juce::String> refused[] = {
        { "nine levels", "<R>" + nested ("<a>", "</a>", 8) + "</R>" },
        { "nine levels of empty elements", "<R>" + juce::String::repeatedString ("<a>", 6) + "<a><b/></a>" +
                                               juce::String::repeatedString ("</a>", 6) + "</R>" },
        { "forty thousand levels", nested ("<a>", "</a>", 40000) },
        { "over-long angle brackets", hidden },
        { "document type", "<!DOCTYPE R [<!ENTITY e \"&e;&e;\">]><R>&e;</R>" },
        { "unknown entity", "<R>&e;</R>" },
        { "reference without end", "<R a=\"&#123\"><a><a></a></a></R>" },
        { "unquoted attribute", "<R a=b></R>" },
        { "attribute without value", "<R a></R>" },
        { "quote where an attribute belongs", "<R \"x><a><a>\"/></R>" },
        { "space after the bracket", "< R></R>" },
        { "unterminated comment", "<R><!-- </R>" },
        { "unterminated attribute", "<R a=\"x></R>" },
        { "unclosed root", "<R><a></a>" },
        { "text before the root", "x<R/>" },
        { "empty", "" },
    };
    for (const auto& [what, text] : refused)
        EXPECT_FALSE (Kestrune::isShallowXml (text, 8)) << what;

    // The over-long brackets really are elements to the framework's reader.
    const auto parsed = juce::parseXML (fromBytes ("<R>" + hiddenOpen + "</a></R>"));
    // One hidden bracket inside R gives R one child element, so the forty-bracket text would be
    // forty-one levels deep to the reader.
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumChildElements(), 1);
}
} // namespace
