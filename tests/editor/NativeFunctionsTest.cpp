/*
 * Calls the four native function handlers directly, each with a processor, an argument array and a
 * completion callback, with no editor or page. Each table case first moves "partial5" off its
 * default and sets a stored language. It then calls the handler and checks four things: exactly
 * one answer was given, which MIDI bytes were queued, what language is stored, and whether the
 * parameters are untouched, reset to defaults or set to the Organ preset. The second test checks
 * that a preset is fully applied before its completion runs.
 */
#include "EditorNativeFunctions.h"
#include "KestruneAudioProcessor.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
namespace native = Kestrune::EditorNativeFunctions;
using Bytes = std::vector<juce::uint8>;
using Handler = void (*) (KestruneAudioProcessor&, const juce::Array<juce::var>&, native::Completion);

// Drains the collector over a 512-sample block and returns each message's raw bytes, so every call
// sees only notes queued since the last one.
std::vector<Bytes> queuedNotes (KestruneAudioProcessor& processor)
{
    juce::MidiBuffer buffer;
    processor.uiMidiCollector.removeNextBlockOfMessages (buffer, 512);
    std::vector<Bytes> messages;
    for (const auto metadata : buffer)
        messages.emplace_back (metadata.data, metadata.data + metadata.numBytes);
    return messages;
}

// The state the parameters must end in after a call.
enum class Parameters
{
    untouched,
    defaults,
    organ
};

// "defaults" is a fresh processor's snapshot and "organ" is a fresh processor after the Organ
// preset. So a preset call that fails to match still resets "partial5" to its default.
std::map<juce::String, float> expectedParameters (Parameters expected, const std::map<juce::String, float>& before)
{
    KestruneAudioProcessor reference;
    if (expected == Parameters::untouched)
        return before;
    if (expected == Parameters::organ)
        reference.applyFactoryPreset ("Organ");
    return kestrune::test::snapshot (reference);
}

struct Case
{
    const char* name;
    Handler handler;
    juce::Array<juce::var> args;
    std::vector<Bytes> notes;
    // 0, 1 and 2 stand for "en", "fr" and "zh-Hans", as the cases below pair them.
    std::optional<juce::String> answer; // nothing: the void answer
    Parameters parameters = Parameters::untouched;
    int languageBefore = 0;
    int languageAfter = 0;
};

TEST (NativeFunctions, ConvertTheirArgumentsActOnTheProcessorAndCompleteOnce)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto uiMidi = native::handleUiMidi;
    const auto preset = native::handleApplyFactoryPreset;
    const auto getLanguage = native::handleGetUiLanguage;
    const auto setLanguage = native::handleSetUiLanguage;

    const std::vector<Case> cases {
        { "note on with velocity", uiMidi, { 60, true, 0.8 }, { { 0x90, 60, 102 } }, {} },
        { "note off", uiMidi, { 60, false }, { { 0x80, 60, 0 } }, {} },
        { "note on without velocity", uiMidi, { 60, true }, { { 0x90, 60, 102 } }, {} },
        { "fractional note, cut toward zero", uiMidi, { 60.9, true, 0.5 }, { { 0x90, 60, 64 } }, {} },
        { "note and velocity as texts", uiMidi, { "61", true, "1" }, { { 0x90, 61, 127 } }, {} },
        { "numeric flags", uiMidi, { 62, 2 }, { { 0x90, 62, 102 } }, {} },
        { "zero flag", uiMidi, { 62, 0, 0.8 }, { { 0x80, 62, 0 } }, {} },
        { "velocity NaN", uiMidi, { 63, true, nan }, { { 0x90, 63, 102 } }, {} },
        { "arguments past the velocity", uiMidi, { 64, true, 0.5, "more", 7 }, { { 0x90, 64, 64 } }, {} },
        { "one argument", uiMidi, { 60 }, {}, {} },
        { "no argument", uiMidi, {}, {}, {} },

        { "preset by its name", preset, { "Organ" }, {}, {}, Parameters::organ },
        { "preset name in other case", preset, { "organ" }, {}, {}, Parameters::defaults },
        { "unknown preset", preset, { "Church Bells" }, {}, {}, Parameters::defaults },
        { "preset name as a number", preset, { 4 }, {}, {}, Parameters::defaults },
        { "preset without a name", preset, {}, {}, {}, Parameters::untouched },

        { "language of a fresh processor", getLanguage, {}, {}, "en" },
        { "stored French", getLanguage, {}, {}, "fr", Parameters::untouched, 1, 1 },
        { "stored Chinese, arguments ignored", getLanguage, { "en" }, {}, "zh-Hans", Parameters::untouched, 2, 2 },
        { "unknown stored value", getLanguage, {}, {}, "en", Parameters::untouched, 7, 7 },

        { "French", setLanguage, { "fr" }, {}, "fr", Parameters::untouched, 0, 1 },
        { "Chinese", setLanguage, { "zh-Hans" }, {}, "zh-Hans", Parameters::untouched, 0, 2 },
        { "English", setLanguage, { "en" }, {}, "en", Parameters::untouched, 2, 0 },
        { "French in capitals", setLanguage, { "FR" }, {}, "en", Parameters::untouched, 1, 0 },
        { "Chinese in lower case", setLanguage, { "zh-hans" }, {}, "en", Parameters::untouched, 2, 0 },
        { "another language", setLanguage, { "de" }, {}, "en", Parameters::untouched, 1, 0 },
        { "empty code", setLanguage, { "" }, {}, "en", Parameters::untouched, 2, 0 },
        { "a number", setLanguage, { 1 }, {}, "en", Parameters::untouched, 1, 0 },
        { "no code", setLanguage, {}, {}, "zh-Hans", Parameters::untouched, 2, 2 },
        { "code and more", setLanguage, { "fr", "zh-Hans" }, {}, "fr", Parameters::untouched, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KestruneAudioProcessor processor;
        // A parameter away from its default shows whether a call touched the parameters.
        kestrune::test::setValue (processor, "partial5", 0.7f);
        processor.uiLanguage = c.languageBefore;
        // Snapshot taken after the setup, so "untouched" means untouched by the handler alone.
        const auto before = kestrune::test::snapshot (processor);

        std::vector<juce::var> answers;
        c.handler (processor, c.args, [&answers] (juce::var answer) { answers.push_back (answer); });

        // A handler that answered twice or never would hang or confuse the page's promise, so
        // exactly one answer is required.
        ASSERT_EQ (answers.size(), 1u);
        if (c.answer.has_value())
        {
            EXPECT_TRUE (answers[0].isString());
            EXPECT_EQ (answers[0].toString(), *c.answer);
        }
        else
        {
            EXPECT_TRUE (answers[0].isVoid());
        }

        EXPECT_EQ (queuedNotes (processor), c.notes);
        EXPECT_EQ (processor.uiLanguage, c.languageAfter);
        EXPECT_TRUE (kestrune::test::sameValues (kestrune::test::snapshot (processor),
                                                 expectedParameters (c.parameters, before)));
    }
}

TEST (NativeFunctions, PresetIsSetBeforeTheCallCompletes)
{
    KestruneAudioProcessor processor;
    float ampReleaseAtCompletion = -1.0f;
    native::handleApplyFactoryPreset (processor, { "Organ" },
                                      [&] (juce::var)
                                      { ampReleaseAtCompletion = kestrune::test::valueOf (processor, "ampRelease"); });
    // The starting value −1 also catches a completion that never ran; 0.08 is Organ's release,
    // already set when the completion reads it.
    EXPECT_FLOAT_EQ (ampReleaseAtCompletion, 0.08f);
}
} // namespace
