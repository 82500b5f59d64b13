/*
 * Checks how a state is packed into the framework's binary block, read back, and refused with a
 * reason when it is damaged or foreign. Small helpers build blocks byte by byte, so that the tests
 * can hold text no string class would let through. A table of such blocks runs through one
 * parameterised test that compares the refusal and checks that state and reason agree with it.
 * Separate tests cover the block's exact layout, the wording of refusals, and which elements and
 * attributes reach the tree.
 */
#include <gtest/gtest.h>

#include "processor/StateBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <vector>

namespace
{
using Refusal = processor::StateBlock::Refusal;

const juce::String stateType = "SCHLUERFORGEL";
// The text named good further down is built from this constant during static initialisation, which
// follows the order in the file, so this has to stay above it.
const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

processor::StateBlock::Reading read (const juce::MemoryBlock& block)
{
    return processor::StateBlock::read (block.getData(), block.getSize(), stateType);
}

juce::MemoryBlock bytes (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock joined;
    for (const auto& part : parts)
        joined.append (part.getData(), part.getSize());
    return joined;
}

// The byte count leaves out the string's closing zero, so pieces can be joined by bytes() without
// a zero in the middle of the text.
juce::MemoryBlock text (const juce::String& utf8)
{
    return { utf8.toRawUTF8(), utf8.getNumBytesAsUTF8() };
}

// For sequences that are not valid UTF-8 and so cannot pass through a juce::String. The block
// copies the bytes, so the vector may end with the function.
juce::MemoryBlock raw (std::initializer_list<std::uint8_t> values)
{
    const std::vector<std::uint8_t> v (values);
    return { v.data(), v.size() };
}

/** A state of ours around the given children, with some raw bytes inside an attribute. */
juce::MemoryBlock stateWithBytes (const juce::MemoryBlock& inside)
{
    // The bytes go into "note", an attribute that is left out of the tree. A refusal therefore
    // shows that the whole text is checked, not just the values that are kept.
    return processor::StateBlock::withText (bytes ({ text (declaration + "<SCHLUERFORGEL><PARAM id=\"fizz\" note=\""),
                                                     inside, text ("\" value=\"0.9\"/></SCHLUERFORGEL>") }));
}

struct BlockCase
{
    const char* what;
    juce::MemoryBlock block;
    // Refusal::none means the block must be accepted and give a state.
    Refusal refusal;
};

// GoogleTest finds this through the namespace of BlockCase, so the two must stay together. Without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.what;
}

class StateBlockReading : public ::testing::TestWithParam<BlockCase>
{
};
} // namespace

TEST_P (StateBlockReading, TakesOrRefusesWithTheReason)
{
    const auto& c = GetParam();
    const auto reading = read (c.block);

    EXPECT_EQ (reading.refusal, c.refusal);
    EXPECT_EQ (reading.wasRefused(), c.refusal != Refusal::none);
    // Comparing the two truth values checks both directions: an accepted block must have a state,
    // and a refused one must have none. The reason is held to the same rule below.
    EXPECT_EQ (reading.state == nullptr, reading.wasRefused());
    EXPECT_EQ (reading.reason.isEmpty(), ! reading.wasRefused()) << reading.reason;
}

namespace
{
const auto good = declaration + "<SCHLUERFORGEL><PARAM id=\"fizz\" value=\"0.9\"/></SCHLUERFORGEL>";

// The accepted cases mark the edges of the refused ones. A length field of 100000 beyond the data
// is tolerated, while 0 and -5 are refused. Hex references pass with their semicolon and fail
// without it. The UTF-8 cases break one rule each: f4 90 80 80 comes to 0x110000, one past the
// last code point, and e0 80 af spends three bytes on 0x2f, which fits in one.
INSTANTIATE_TEST_SUITE_P (
    Blocks, StateBlockReading,
    ::testing::Values (
        BlockCase{ "a state of ours", processor::StateBlock::withText (good), Refusal::none },
        BlockCase{ "root tag in lower case",
                   processor::StateBlock::withText (good.replace ("SCHLUERFORGEL", "schluerforgel")), Refusal::none },
        BlockCase{ "length field beyond the data", processor::StateBlock::withLengthField (text (good), 100000, false),
                   Refusal::none },
        BlockCase{ "characters of every length",
                   stateWithBytes (text (juce::String::fromUTF8 ("\xc3\xa4\xe2\x82\xac\xf0\x9f\x8d\xba"))),
                   Refusal::none },
        BlockCase{ "terminated hex references", stateWithBytes (text ("&#x41;&#X263a;")), Refusal::none },
        BlockCase{ "nothing", juce::MemoryBlock(), Refusal::noStateBlock },
        BlockCase{ "the header alone", processor::StateBlock::withLengthField ({}, 0, false), Refusal::noStateBlock },
        BlockCase{ "another marker", bytes ({ text ("VC3!"), juce::MemoryBlock (4, true), text (good) }),
                   Refusal::noStateBlock },
        BlockCase{ "length field 0", processor::StateBlock::withLengthField (text (good), 0, true),
                   Refusal::noStateBlock },
        BlockCase{ "negative length field", processor::StateBlock::withLengthField (text (good), -5, true),
                   Refusal::noStateBlock },
        BlockCase{ "overlong form", stateWithBytes (raw ({ 0xc1, 0xb2 })), Refusal::textNotUtf8 },
        BlockCase{ "overlong three bytes", stateWithBytes (raw ({ 0xe0, 0x80, 0xaf })), Refusal::textNotUtf8 },
        BlockCase{ "surrogate", stateWithBytes (raw ({ 0xed, 0xa0, 0x80 })), Refusal::textNotUtf8 },
        BlockCase{ "beyond U+10FFFF", stateWithBytes (raw ({ 0xf4, 0x90, 0x80, 0x80 })), Refusal::textNotUtf8 },
        BlockCase{ "stray continuation byte", stateWithBytes (raw ({ 0x80 })), Refusal::textNotUtf8 },
        BlockCase{ "sequence cut short", stateWithBytes (raw ({ 0xe2, 0x82 })), Refusal::textNotUtf8 },
        BlockCase{ "bytes that are never UTF-8", stateWithBytes (raw ({ 0xff, 0xfe })), Refusal::textNotUtf8 },
        BlockCase{ "processing instruction in content",
                   processor::StateBlock::withText (declaration + "<SCHLUERFORGEL><?x?>text</SCHLUERFORGEL>"),
                   Refusal::processingInstruction },
        BlockCase{ "processing instruction without a declaration",
                   processor::StateBlock::withText ("<SCHLUERFORGEL><PARAM/><?pi data?> text</SCHLUERFORGEL>"),
                   Refusal::processingInstruction },
        BlockCase{ "hex reference open at the end",
                   processor::StateBlock::withText (declaration + "<SCHLUERFORGEL><PARAM id=\"gain\" value=\"-1&#x0"),
                   Refusal::unterminatedHexReference },
        BlockCase{ "hex reference without its semicolon", stateWithBytes (text ("&#x41 ")),
                   Refusal::unterminatedHexReference },
        BlockCase{ "text that is not XML", processor::StateBlock::withText ("this is no state at all"),
                   Refusal::notXml },
        BlockCase{ "an element left open",
                   processor::StateBlock::withText (declaration + "<SCHLUERFORGEL><PARAM id=\"fizz\" value=\"0.1\""),
                   Refusal::notXml },
        BlockCase{ "another plug-in's state",
                   processor::StateBlock::withText (declaration +
                                                    "<OTHERSYNTH><PARAM id=\"fizz\" value=\"0.1\"/></OTHERSYNTH>"),
                   Refusal::otherRoot }));
} // namespace

TEST (StateBlock, WritesTheFrameworksBlockAndReadsItBack)
{
    // Uses only names the instrument reads, in their usual order, because the reader drops all
    // others and the comparison below would then fail.
    juce::XmlElement state ("SCHLUERFORGEL");
    auto* child = state.createNewChildElement ("PARAM");
    child->setAttribute ("id", "throat");
    child->setAttribute ("value", -0.5);

    const auto block = processor::StateBlock::write (state);

    // The framework reads it as its own: the blocks of older versions and other hosts are the same.
    const auto framework = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (framework, nullptr);
    // The false makes the order of the attributes count as well, so this is stricter than having
    // the same names and values.
    EXPECT_TRUE (framework->isEquivalentTo (&state, false));

    const auto reading = read (block);
    ASSERT_FALSE (reading.wasRefused()) << reading.reason;
    EXPECT_TRUE (reading.state->isEquivalentTo (&state, false));
}

TEST (StateBlock, TextBlocksHoldTheMarkerTheLengthTheTextAndAZero)
{
    const juce::String xml = declaration + "<SCHLUERFORGEL/>";
    const auto block = processor::StateBlock::withText (xml);
    const auto* data = static_cast<const char*> (block.getData());

    // Eight bytes of header, the text, and one closing zero. The text here has 55 bytes, so the
    // block has 64.
    ASSERT_EQ (block.getSize(), 8 + xml.getNumBytesAsUTF8() + 1);
    EXPECT_EQ (std::memcmp (data, "VC2!", 4), 0);
    // The length is stored in little-endian order whatever the machine, and counts the text
    // without its closing zero: 55, not 56.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (data + 4), xml.getNumBytesAsUTF8());
    EXPECT_EQ (std::memcmp (data + 8, xml.toRawUTF8(), xml.getNumBytesAsUTF8()), 0);
    EXPECT_EQ (data[block.getSize() - 1], 0);

    // The length is written exactly as given, even when negative, which is what lets the table
    // above build false headers. With false as the last argument the closing zero is left off, so
    // the size is one byte less than that of withText.
    const auto cut = processor::StateBlock::withLengthField (text (xml), -7, false);
    ASSERT_EQ (cut.getSize(), 8 + xml.getNumBytesAsUTF8());
    // The four bytes are read as unsigned, where -7 appears as 4294967289; the cast brings back
    // the sign.
    EXPECT_EQ (
        static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (cut.getData()) + 4)),
        -7);
}

TEST (StateBlock, RefusalsNameTheirReasonForAMessage)
{
    // Compared in full, since the message has to name both the root that was found and the one
    // that was expected.
    EXPECT_EQ (read (processor::StateBlock::withText (declaration + "<OTHERSYNTH/>")).reason,
               "it holds <OTHERSYNTH>, not <SCHLUERFORGEL>");
    EXPECT_TRUE (read (stateWithBytes (raw ({ 0xff }))).reason.contains ("UTF-8"));
    // Eight zero bytes are as long as a header but lack the marker, so length alone does not make
    // a state block.
    EXPECT_TRUE (read (juce::MemoryBlock (8, true)).reason.contains ("no state block"));
}

TEST (StateBlock, TheTreeHoldsOnlyTheNamesTheInstrumentReads)
{
    // Names from outside never become the framework's: whatever the instrument does not read is
    // left out of the tree, wherever it stands. Each case: a state's text, and the tree it gives
    // (written by the framework, without its declaration).
    const struct
    {
        const char* what;
        const char* text;
        // The root is matched in any letter case, everything below it exactly. So <param>
        // disappears as an unknown element, while <PARAM ID="fizz"> stays but loses its attributes
        // and becomes <PARAM/>.
        const char* tree;
    } cases[] = {
        { "the root's own attributes kept, others left out",
          "<SCHLUERFORGEL version=\"2\" program=\"3\" changed=\"1\" sound=\"Mein\" colour=\"blau\"/>",
          "<SCHLUERFORGEL version=\"2\" program=\"3\" changed=\"1\" sound=\"Mein\"/>" },
        { "the root in other letters, under its own spelling", "<schluerforgel/>", "<SCHLUERFORGEL/>" },
        { "a parameter's child with an attribute of its own",
          "<SCHLUERFORGEL><PARAM id=\"fizz\" note=\"x\" value=\"0.5\"/></SCHLUERFORGEL>",
          "<SCHLUERFORGEL><PARAM id=\"fizz\" value=\"0.5\"/></SCHLUERFORGEL>" },
        { "the pieces with what they read",
          "<SCHLUERFORGEL><TUNING scale=\"s\" mapping=\"m\" author=\"a\"/>"
          "<MPE mode=\"on\" perNoteBendRange=\"24\" masterBendRange=\"2\" extra=\"1\"/></SCHLUERFORGEL>",
          "<SCHLUERFORGEL><TUNING scale=\"s\" mapping=\"m\"/><MPE mode=\"on\" perNoteBendRange=\"24\" "
          "masterBendRange=\"2\"/></SCHLUERFORGEL>" },
        { "an unknown element with all it holds, known names inside it too",
          "<SCHLUERFORGEL><LATER a=\"1\"><PARAM id=\"fizz\" value=\"0.1\"/>text</LATER>"
          "<PARAM id=\"gain\" value=\"-3\"/></SCHLUERFORGEL>",
          "<SCHLUERFORGEL><PARAM id=\"gain\" value=\"-3\"/></SCHLUERFORGEL>" },
        { "a known element below a known one, text, CDATA and comments",
          "<SCHLUERFORGEL>text<PARAM id=\"fizz\" value=\"0.1\"><PARAM id=\"gain\" value=\"1\"/></PARAM>"
          "<![CDATA[<x/>]]><!-- c --></SCHLUERFORGEL>",
          "<SCHLUERFORGEL><PARAM id=\"fizz\" value=\"0.1\"/></SCHLUERFORGEL>" },
        { "names in another letter case are other names",
          "<SCHLUERFORGEL><param id=\"fizz\"/><PARAM ID=\"fizz\" Value=\"1\"/></SCHLUERFORGEL>",
          "<SCHLUERFORGEL><PARAM/></SCHLUERFORGEL>" },
    };

    // One line without a declaration, so that the trees can be compared as plain strings,
    // including the order of elements and attributes.
    const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reading = read (processor::StateBlock::withText (declaration + c.text));
        ASSERT_FALSE (reading.wasRefused()) << reading.reason;
        EXPECT_EQ (reading.state->toString (format), c.tree);

        // Counts the root and then its direct children. That reaches the whole tree, because
        // elements below a parameter or another child are left out. The case with LATER has four
        // elements in its text but only two in the tree, and numElements must give the two.
        int elementsInTree = 0;
        for (const auto* element = reading.state.get(); element != nullptr;)
        {
            ++elementsInTree;
            element = element == reading.state.get() ? element->getFirstChildElement() : element->getNextElement();
        }
        EXPECT_EQ (reading.numElements, static_cast<std::size_t> (elementsInTree));
    }
}
