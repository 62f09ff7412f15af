/*
 * Checks that toJson writes each kind of juce::var as the expected JSON text and that the
 * framework's own parser accepts that text. It also checks that the event dispatch script embeds
 * its event name and payload as escaped string literals.
 */
#include "Json.h"
#include "PageBridge.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune::web;

TEST (Json, WritesValidJsonForEveryVariant)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("sounding", true);
    object->setProperty ("levels", juce::Array<juce::var> { 0.25, 0, -1.5 });

    struct Case
    {
        juce::var value;
        const char* json;
    };

    // NaN, infinity, undefined and a MemoryBlock have no JSON form, so each is expected as null.
    // 0.8f widened to double keeps its float rounding, so the expected text carries every digit
    // needed to read the same double back.
    const Case cases[] = {
        { juce::var(), "null" },
        { juce::var::undefined(), "null" },
        { true, "true" },
        { 42, "42" },
        { static_cast<juce::int64> (1) << 40, "1099511627776" },
        { 0.1, "0.1" },
        { static_cast<double> (0.8f), "0.800000011920929" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
        { "say \"hi\"\\", "\"say \\\"hi\\\"\\\\\"" },
        { "bell\a tab\t line\n", "\"bell\\u0007 tab\\t line\\n\"" },
        { juce::String (juce::CharPointer_UTF8 ("Fran\xc3\xa7"
                                                "ais \xe7\xae\x80 \xf0\x9f\x8e\xb9 \xe2\x80\xa8")),
          "\"Fran\\u00e7ais \\u7b80 \\ud83c\\udfb9 \\u2028\"" },
        { juce::var (object), "{\"sounding\":true,\"levels\":[0.25,0,-1.5]}" },
        { juce::var (juce::MemoryBlock (4)), "null" },
    };

    for (const auto& c : cases)
    {
        const auto json = toJson (c.value);
        EXPECT_EQ (json, c.json);

        juce::var parsed;
        // Wrapping the output in brackets lets the parser accept scalar results as well, so each
        // expected string is proven to be parseable JSON and not just a matching string.
        EXPECT_TRUE (juce::JSON::parse ("[" + json + "]", parsed).wasOk()) << json;
    }
}

TEST (Json, DispatchScriptPassesEventAndPayloadAsStringLiterals)
{
    // The event name tries to close its string and run code, and the payload holds a closing
    // script tag. The expected script shows both embedded as quoted literals, with their quotes
    // and backslashes escaped.
    const auto script = bridge::makeEventDispatchScript ("evil\");alert(1);//", "{\"a\":\"</script>\"}");

    EXPECT_TRUE (script.contains ("dispatchNativeEvent (\"evil\\\");alert(1);//\", \"{\\\"a\\\":\\\"</script>\\\"}\")"))
        << script;
}
