/*
 * Tests parseUntrustedJson, which reads page-supplied text into juce::var under strict JSON rules
 * and the limits in pageJsonLimits, returning an empty optional when it refuses. The first test
 * checks which var type each kind of number gets, along with string escapes, nesting, repeated
 * keys and scalars at the top level. The second test checks that input exactly at a limit is
 * accepted, and that input one past a limit or breaking the grammar is refused.
 */
#include "UntrustedJson.h"

#include <gtest/gtest.h>

using namespace kestrune::web;

namespace
{
// Builds depth opening brackets followed by as many closing ones, so nested (2) is "[[]]" and the
// nesting depth equals depth.
juce::String nested (int depth)
{
    return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
}
} // namespace

TEST (UntrustedJson, ReadsStrictJsonWithTheFrameworksTypes)
{
    const auto value = parseUntrustedJson (
        juce::String (R"( {"i": -12, "big": 12345678901, "huge": 123456789012345678901234, "d": 0.5, "e": 1E2,
                          "t": true, "f": false, "n": null, "s": "a\"\\\/\b\f\n\r\t\u00e9\ud83c\udfb9\udfb9",
                          "a": [[], {}, [1, [2]]], "i": 7} )"));
    ASSERT_TRUE (value.has_value());
    const auto& v = *value;

    EXPECT_TRUE (v["i"].isInt()); // a repeated key keeps its last value, as in the framework
    EXPECT_EQ (static_cast<int> (v["i"]), 7);
    // Integers that fit 32 bits stay int and larger ones up to 64 bits become int64. Beyond that,
    // as with "huge", the value falls back to double.
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (v["big"]), 12345678901LL);
    EXPECT_TRUE (v["huge"].isDouble());
    EXPECT_DOUBLE_EQ (static_cast<double> (v["huge"]), 1.23456789012345678901234e23);
    EXPECT_TRUE (v["d"].isDouble());
    EXPECT_TRUE (v["e"].isDouble());
    EXPECT_DOUBLE_EQ (static_cast<double> (v["e"]), 100.0);
    EXPECT_TRUE (v["t"].isBool() && static_cast<bool> (v["t"]));
    EXPECT_TRUE (v["f"].isBool() && ! static_cast<bool> (v["f"]));
    EXPECT_TRUE (v["n"].isVoid());
    EXPECT_EQ (v["s"].toString(), juce::String::fromUTF8 ("a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x8e\xb9\xef\xbf\xbd"));
    EXPECT_EQ (juce::JSON::toString (v["a"], true), "[[], {}, [1, [2]]]");

    // Scalars at the top, as results of scripts are.
    EXPECT_EQ (parseUntrustedJson (juce::String ("\"text\""))->toString(), "text");
    EXPECT_TRUE (parseUntrustedJson (juce::String ("null"))->isVoid());
    // An exponent outside double's range does not refuse the input: an overflow gives an infinity
    // and an underflow gives zero.
    EXPECT_TRUE (std::isinf (static_cast<double> (*parseUntrustedJson (juce::String ("-1e400")))));
    EXPECT_EQ (static_cast<double> (*parseUntrustedJson (juce::String ("1e-400"))), 0.0);
}

TEST (UntrustedJson, RefusesWhatIsNotJsonOrExceedsALimit)
{
    // Builds an object with count distinct keys k0, k1 and onwards, each mapped to its own index,
    // so keys (3) has exactly three members.
    const auto keys = [] (int count)
    {
        juce::StringArray members;
        for (int i = 0; i < count; ++i)
            members.add ("\"k" + juce::String (i) + "\":" + juce::String (i));
        return "{" + members.joinIntoString (",") + "}";
    };

    // Each limit is inclusive: exactly maxDepth levels and exactly maxObjectMembers keys are
    // accepted. A string of one million characters is also accepted, while one of 1.1 million is
    // refused below.
    EXPECT_TRUE (parseUntrustedJson (nested (pageJsonLimits.maxDepth)).has_value());
    EXPECT_TRUE (parseUntrustedJson (keys (pageJsonLimits.maxObjectMembers)).has_value());
    EXPECT_TRUE (parseUntrustedJson ("\"" + juce::String::repeatedString ("x", 1000000) + "\"").has_value());

    // Each input here must be refused. They cover one past each limit, a very deep nesting, empty
    // text, a trailing comma, a missing colon, an empty key, unquoted or single-quoted names,
    // leading zeros, incomplete or signed numbers, an unknown or short escape, a raw tab inside a
    // string, trailing text and truncated input.
    for (const auto& text : { nested (pageJsonLimits.maxDepth + 1),
                              nested (100000),
                              keys (pageJsonLimits.maxObjectMembers + 1),
                              "\"" + juce::String::repeatedString ("x", 1100000) + "\"",
                              juce::String (""),
                              juce::String ("[1,]"),
                              juce::String ("{\"a\" 1}"),
                              juce::String ("{\"\":1}"),
                              juce::String ("{a:1}"),
                              juce::String ("['a']"),
                              juce::String ("01"),
                              juce::String ("1."),
                              juce::String (".5"),
                              juce::String ("+1"),
                              juce::String ("1e"),
                              juce::String ("\"a\\x\""),
                              juce::String ("\"\\u12\""),
                              juce::String ("\"tab\there\""),
                              juce::String ("[1] [2]"),
                              juce::String ("nul"),
                              juce::String ("[") })
        EXPECT_FALSE (parseUntrustedJson (text).has_value()) << text.substring (0, 60);
}
