/*
 * Tests the saved-state format, how restore treats bad input, and the mapping between interface
 * language codes and indices. bytesOfXml builds states by hand by writing a binary header around
 * XML text, and xmlOf reads the text back. restore passes a block to setStateInformation. The
 * tests cover the layout, exact round trips, refusal of broken, too deep or too large blocks, root
 * tags that differ in case, language attributes, clamping and rounding of values, and values that
 * are not finite numbers.
 */
#include "InterfaceLanguage.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kestrune::test;

// Writes a magic number, the text's byte length, the UTF-8 text and a trailing zero byte, with the
// integers in little-endian order. For 10 bytes of text, the block is 4 + 4 + 10 + 1 = 19 bytes.
juce::MemoryBlock bytesOfXml (const juce::String& xmlText)
{
    const auto text = xmlText.toRawUTF8();
    // strlen counts the bytes of the UTF-8 form rather than its characters, which is what the
    // length field holds.
    const auto length = static_cast<uint32_t> (strlen (text));
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (length));
    out.write (text, length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String xmlOf (const juce::MemoryBlock& state)
{
    // Skips the eight header bytes and drops the trailing zero, hence the size less 9: a 19-byte
    // block gives 10 bytes of text.
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8,
                                   static_cast<int> (state.getSize()) - 9);
}

void restore (KestruneAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

TEST (InterfaceLanguage, MapsCodesExactlyAndEverythingElseToEnglish)
{
    // Only an exact code maps to its index; case variants, leading spaces and unknown codes all
    // give 0.
    const std::pair<const char*, int> codes[] = { { "en", 0 },      { "fr", 1 },  { "zh-Hans", 2 }, { "FR", 0 },
                                                  { "zh-hans", 0 }, { " fr", 0 }, { "", 0 },        { "de", 0 } };
    for (const auto& [code, index] : codes)
        EXPECT_EQ (Kestrune::languageIndexFromCode (code), index) << code;

    // Indices outside 0 to 2, such as 3 or -1, give back en.
    const std::pair<int, const char*> indices[] = {
        { 0, "en" }, { 1, "fr" }, { 2, "zh-Hans" }, { 3, "en" }, { -1, "en" }
    };
    for (const auto& [index, code] : indices)
        EXPECT_EQ (Kestrune::languageCodeFromIndex (index), code) << index;
}

TEST (SavedState, FreshProcessorSavesDefaultsAndEnglishInTheFrameworkLayout)
{
    KestruneAudioProcessor processor;
    const auto state = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (state.getData());

    // Eight header bytes plus the trailing zero make nine, so any text at all makes the block
    // longer than that.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::String (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field, read little-endian, must equal the size of the text, which is the block
    // less nine bytes.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const auto text = xmlOf (state);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiLanguage"), "en");
    // Each of the 33 children must name a parameter found in the snapshot and carry that
    // parameter's default.
    EXPECT_EQ (xml->getNumChildElements(), 33);
    const auto defaults = snapshot (processor);
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id");
        ASSERT_EQ (defaults.count (id), 1u) << id;
        // FLOAT_EQ allows a few units of rounding, since the saved text passes through a double
        // and back.
        EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), defaults.at (id)) << id;
    }
}

TEST (SavedState, RoundTripsEveryValueAndTheLanguageIntoAnotherInstance)
{
    KestruneAudioProcessor source;
    setValue (source, "partial7", 0.4242f);
    setValue (source, "frameBSource", 3.0f);
    setValue (source, "ampRelease", 2.5f);
    setValue (source, "outputLevel", -12.3f);
    source.uiLanguage = 2;

    const auto state = saveState (source);
    // Two saves with no change in between give equal bytes, so saving adds nothing that varies
    // from one call to the next.
    EXPECT_EQ (state, saveState (source)) << "two saves with no change in between differ";

    KestruneAudioProcessor target;
    restore (target, state);
    // The maps are compared exactly rather than with sameValues, so every plain value must come
    // back bit for bit.
    EXPECT_EQ (snapshot (target), snapshot (source));
    EXPECT_EQ (target.uiLanguage, 2);
    // The language appears only in the saved copy: after two saves, the live tree still has no
    // uiLanguage property.
    EXPECT_EQ (source.parameters.state.getProperty ("uiLanguage").toString(), "")
        << "saving must not touch the live tree";
}

TEST (SavedState, UnreadableBlocksChangeNothing)
{
    KestruneAudioProcessor reference;
    setValue (reference, "partial2", 0.5f);
    auto good = saveState (reference);

    // withByte and withLength each change one copy of a good state, and truncated keeps only its
    // first bytes.
    auto withByte = [&] (size_t index, uint8_t value)
    {
        auto copy = good;
        static_cast<uint8_t*> (copy.getData())[index] = value;
        return copy;
    };
    auto withLength = [&] (uint32_t length)
    {
        auto copy = good;
        auto* bytes = static_cast<uint8_t*> (copy.getData());
        // The length goes into bytes 4 to 7, least significant byte first, in the same order
        // bytesOfXml uses.
        for (size_t i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t> (length >> (8 * i));
        return copy;
    };
    auto truncated = [&] (size_t size) { return juce::MemoryBlock (good.getData(), size); };

    // Restore must ignore each block entirely: one too short for a header, a wrong magic number, a
    // zero length, a length with its top bit set, text that is not XML, and XML whose root names
    // another state.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", truncated (8) },
        { "wrong magic", withByte (0, 'X') },
        { "length zero", withLength (0) },
        { "length with top bit set", withLength (0x80000010u) },
        { "not XML", bytesOfXml ("this is not xml") },
        { "another plug-in's root",
          bytesOfXml ("<OTHERSTATE uiLanguage=\"fr\"><PARAM id=\"partial2\" value=\"1\"/></OTHERSTATE>") },
    };

    for (const auto& [what, block] : cases)
    {
        // Each case starts with one parameter changed and a language other than English, so a
        // restore that reset anything would show.
        KestruneAudioProcessor processor;
        setValue (processor, "partial3", 0.25f);
        processor.uiLanguage = 1;
        const auto before = snapshot (processor);
        restore (processor, block);
        EXPECT_EQ (snapshot (processor), before) << what;
        EXPECT_EQ (processor.uiLanguage, 1) << what;
    }
}

TEST (SavedState, LengthLargerThanTheBytesIsCutToWhatIsThere)
{
    KestruneAudioProcessor source;
    setValue (source, "partial5", 0.75f);
    auto state = saveState (source);
    auto* bytes = static_cast<uint8_t*> (state.getData());
    // Adds 1000 to the declared length while the bytes stay as they are; restore must still read
    // the text that is present.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4) + 1000;
    // Only the low three bytes are rewritten, which is enough while the original length plus 1000
    // stays below 2^24.
    bytes[4] = static_cast<uint8_t> (length & 0xff);
    bytes[5] = static_cast<uint8_t> ((length >> 8) & 0xff);
    bytes[6] = static_cast<uint8_t> ((length >> 16) & 0xff);

    KestruneAudioProcessor target;
    restore (target, state);
    EXPECT_FLOAT_EQ (valueOf (target, "partial5"), 0.75f);
}

TEST (SavedState, RootTagIsMatchedWithoutRegardToCaseAndThenKept)
{
    KestruneAudioProcessor processor;
    // A lowercase root is accepted and its language read, and the next save writes the same
    // lowercase tag back.
    restore (processor,
             bytesOfXml ("<parameters uiLanguage=\"fr\"><PARAM id=\"partial2\" value=\"0.5\"/></parameters>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "partial2"), 0.5f);
    EXPECT_EQ (processor.uiLanguage, 1);

    const auto text = xmlOf (saveState (processor));
    EXPECT_TRUE (text.contains ("<parameters ")) << text;

    // A third spelling is still read after the tag has become lowercase.
    restore (processor, bytesOfXml ("<Parameters><PARAM id=\"partial2\" value=\"0.25\"/></Parameters>"));
    EXPECT_FLOAT_EQ (valueOf (processor, "partial2"), 0.25f);
}

TEST (SavedState, LanguageCodesFromTheState)
{
    // A code that does not match exactly, case variants included, sets English rather than keeping
    // the current language of 1.
    const std::pair<const char*, int> cases[] = {
        { "fr", 1 }, { "zh-Hans", 2 }, { "en", 0 }, { "FR", 0 }, { "ZH-HANS", 0 }, { "de", 0 }, { "", 0 },
    };
    for (const auto& [code, expected] : cases)
    {
        KestruneAudioProcessor processor;
        processor.uiLanguage = 1;
        restore (processor, bytesOfXml (juce::String ("<PARAMETERS uiLanguage=\"") + code + "\"/>"));
        EXPECT_EQ (processor.uiLanguage, expected) << code;
    }

    KestruneAudioProcessor processor;
    processor.uiLanguage = 2;
    // Without the attribute the language stays as it was, while the parameters are still read.
    restore (processor, bytesOfXml ("<PARAMETERS><PARAM id=\"partial2\" value=\"0.5\"/></PARAMETERS>"));
    EXPECT_EQ (processor.uiLanguage, 2) << "a state without a language keeps the current one";
    EXPECT_FLOAT_EQ (valueOf (processor, "partial2"), 0.5f);
}

TEST (SavedState, ChildrenAreMatchedByIdAndValuesBroughtIntoRange)
{
    KestruneAudioProcessor processor;
    setValue (processor, "partial4", 0.6f);
    setValue (processor, "ampSustain", 0.3f);

    // One value above its range and one below, a child with no value, two fractional stepped
    // values, and an unknown id.
    restore (processor, bytesOfXml ("<PARAMETERS>"
                                    "<PARAM id=\"partial2\" value=\"7\"/>"
                                    "<PARAM id=\"outputLevel\" value=\"-100\"/>"
                                    "<PARAM id=\"ampSustain\"/>"
                                    "<PARAM id=\"frameBSource\" value=\"2.4\"/>"
                                    "<PARAM id=\"bitDepth\" value=\"2.6\"/>"
                                    "<PARAM id=\"noSuchParameter\" value=\"1\"/>"
                                    "</PARAMETERS>"));

    // 7 is clamped to the top of the partial2 range, 1, and -100 to the outputLevel floor of -60.
    EXPECT_FLOAT_EQ (valueOf (processor, "partial2"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "outputLevel"), -60.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "ampSustain"), 0.8f) << "a child without value gives the default";
    // Stepped values are rounded to the nearest step: 2.4 to 2 and 2.6 to 3.
    EXPECT_FLOAT_EQ (valueOf (processor, "frameBSource"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "bitDepth"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "partial4"), 0.6f) << "a parameter no child names keeps its value";

    const auto text = xmlOf (saveState (processor));
    // The child with the unknown id is written out again alongside the 33 known ones.
    EXPECT_TRUE (text.contains ("id=\"noSuchParameter\"")) << "unknown children are written out again";
    const auto xml = juce::parseXML (text);
    int paramChildren = 0;
    for (auto* child : xml->getChildIterator())
        paramChildren += child->getStringAttribute ("id") != "noSuchParameter" ? 1 : 0;
    EXPECT_EQ (paramChildren, 33);
}
} // namespace

namespace
{
TEST (SavedState, ValuesThatAreNoFiniteNumberKeepTheCurrentValue)
{
    struct Case
    {
        const char* text;
        float partial2; // current value 0.3
        float frameB;   // current index 2
    };
    // Each text goes to both a float parameter and the choice parameter. Texts that are not a
    // finite number, including 1e400 and a number followed by letters, leave both values
    // unchanged. Finite numbers are clamped, and for the choice also rounded. 3.4e39 lies beyond
    // the float range yet clamps like 1e30, to 1 and index 3. -.25e1 is -2.5 and clamps to 0, and
    // " 0.75 " is read despite its spaces, rounding to index 1.
    const Case cases[] = {
        { "nan", 0.3f, 2.0f },    { "NaN", 0.3f, 2.0f },   { "inf", 0.3f, 2.0f },    { "-inf", 0.3f, 2.0f },
        { "1e400", 0.3f, 2.0f },  { "junk", 0.3f, 2.0f },  { "0.5abc", 0.3f, 2.0f }, { "", 0.3f, 2.0f },
        { "1e30", 1.0f, 3.0f },   { "-1e30", 0.0f, 0.0f }, { "3.4e39", 1.0f, 3.0f }, { " 0.75 ", 0.75f, 1.0f },
        { "-.25e1", 0.0f, 0.0f }, { "1.0", 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        KestruneAudioProcessor processor;
        setValue (processor, "partial2", 0.3f);
        setValue (processor, "frameBSource", 2.0f);
        const auto value = juce::String ("\"") + c.text + "\"";
        restore (processor, bytesOfXml ("<PARAMETERS><PARAM id=\"partial2\" value=" + value +
                                        "/><PARAM id=\"frameBSource\" value=" + value + "/></PARAMETERS>"));
        EXPECT_FLOAT_EQ (valueOf (processor, "partial2"), c.partial2) << c.text;
        EXPECT_FLOAT_EQ (valueOf (processor, "frameBSource"), c.frameB) << c.text;

        const auto saved = xmlOf (saveState (processor));
        // Whatever was read, the saved text must contain no spelling of NaN or infinity in any
        // case.
        EXPECT_FALSE (saved.containsIgnoreCase ("nan") || saved.containsIgnoreCase ("inf")) << c.text;
    }
}

TEST (SavedState, ANonFiniteValueFromTheHostIsSavedAsTheDefault)
{
    KestruneAudioProcessor processor;
    setValue (processor, "ampSustain", 0.5f);
    // NaN goes in directly as the normalised value and reaches the raw value, as the check below
    // confirms.
    processor.parameters.getParameter ("ampSustain")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE (std::isnan (valueOf (processor, "ampSustain")));

    const auto xml = juce::parseXML (xmlOf (saveState (processor)));
    ASSERT_NE (xml, nullptr);
    const auto* child = xml->getChildByAttribute ("id", "ampSustain");
    ASSERT_NE (child, nullptr);
    // The save writes the default of 0.8 where the value is NaN, not the 0.5 set before.
    EXPECT_FLOAT_EQ (static_cast<float> (child->getDoubleAttribute ("value")), 0.8f);
}

TEST (SavedState, DeepOrHugeStatesAreRefusedBeforeParsing)
{
    const auto deep = [] (int depth)
    {
        // The root holds depth nested PARAM elements followed by a valid partial2 child; the root
        // itself is not counted as a level.
        return "<PARAMETERS uiLanguage=\"fr\">" + juce::String::repeatedString ("<PARAM>", depth) +
               juce::String::repeatedString ("</PARAM>", depth) + "<PARAM id=\"partial2\" value=\"1\"/></PARAMETERS>";
    };
    // Eight levels below the root are already refused, as are forty thousand, while seven are
    // still read.
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "forty thousand levels", bytesOfXml (deep (40000)) },
        { "eight levels", bytesOfXml (deep (8)) },
        { "over a megabyte", bytesOfXml ("<PARAMETERS uiLanguage=\"fr\"><PARAM id=\"partial2\" value=\"1\"/>" +
                                         juce::String::repeatedString ("<X/>", 300000) + "</PARAMETERS>") },
    };
    for (const auto& [what, block] : refused)
    {
        KestruneAudioProcessor processor;
        restore (processor, block);
        // A refused block leaves the defaults in place: partial2 at 0 and the language at 0.
        EXPECT_EQ (valueOf (processor, "partial2"), 0.0f) << what;
        EXPECT_EQ (processor.uiLanguage, 0) << what;
    }

    KestruneAudioProcessor processor;
    // With seven levels both the language and partial2 are applied.
    restore (processor, bytesOfXml (deep (7)));
    EXPECT_EQ (valueOf (processor, "partial2"), 1.0f) << "seven levels below the root are still read";
    EXPECT_EQ (processor.uiLanguage, 1);
}
} // namespace
