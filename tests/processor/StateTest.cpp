/*
 * Drives whole processors through the host's save and restore calls and checks the bytes, the XML
 * and the resulting settings. Small helpers build a block from XML text, with a matching or a
 * deliberately wrong length field, and read parameters in their plain units. A typical test first
 * moves the instrument away from its fresh settings, then restores a block, so that a value left
 * untouched can be told from one set to its default. Bend ranges and the MPE switch are followed
 * the same way, including ranges that arrive as MIDI during playback.
 */
#include <gtest/gtest.h>

#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <cstring>
#include <map>
#include <tuple>

namespace
{
/** A state block as a host hands it over, with a length field that need not fit the text. */
juce::MemoryBlock makeBlock (const juce::String& xml, std::int32_t lengthField, bool withTerminator = true)
{
    // The size is counted in UTF-8 bytes and leaves out the string's own zero, so a terminator is
    // there only when withTerminator asks for it.
    return processor::StateBlock::withLengthField (juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8()),
                                                   lengthField, withTerminator);
}

juce::MemoryBlock makeBlock (const juce::String& xml)
{
    return processor::StateBlock::withText (xml);
}

// The root gets no attributes, so such a state names neither a version nor a program.
juce::String stateXml (const char* rootTag, const juce::String& children)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + rootTag + ">" + children + "</" + rootTag +
           ">";
}

float plain (processor::SchluerforgelProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// The block test compares these with the saved children index by index, so a new or renamed
// parameter must be entered at its place in the saved order. The snapshots cover only the ids
// listed here.
const char* const idsInSavedOrder[] = { "cellar",   "fizz",    "gain",      "length", "mode", "opening",
                                        "pressure", "release", "roughness", "throat", "type", "vowel" };

// The 0.75 is a position within each parameter's normalised range from 0 to 1, not a plain value,
// so one number serves parameters with different units.
void moveEveryParameter (processor::SchluerforgelProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.75f);
}

std::map<juce::String, float> snapshot (processor::SchluerforgelProcessor& processor)
{
    std::map<juce::String, float> values;
    for (const auto* id : idsInSavedOrder)
        values[id] = plain (processor, id);
    return values;
}

void restore (processor::SchluerforgelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace

TEST (State, BlockHasHeaderOneLineOfXmlAndATrailingZero)
{
    processor::SchluerforgelProcessor processor;
    juce::MemoryBlock block;
    // The block starts with 26 foreign bytes. Saving must replace them: if it appended instead,
    // the magic would not be at byte 0.
    block.append ("stale content that must go", 26);
    processor.getStateInformation (block);

    // Nine bytes are overhead: four of magic, four of length and the closing zero. Checking for
    // more than that first also keeps the unsigned subtraction below from wrapping round.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    std::uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    // The length is stored little-endian and counts the text alone, without header or closing
    // zero.
    EXPECT_EQ (juce::ByteOrder::swapIfBigEndian (length), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length));
    // The root says which version of the format it is, which program was chosen last and whether
    // a knob was turned since.
    EXPECT_TRUE (text.startsWith (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL version=\"2\" program=\"0\" changed=\"0\">"))
        << text;
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.containsChar ('\r'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 12);
    for (int i = 0; i < 12; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id"), idsInSavedOrder[i]);
    }
    // Values are saved in plain units: a length of 2.5 could not be a normalised position, which
    // ends at 1.
    EXPECT_EQ (xml->getChildByAttribute ("id", "length")->getDoubleAttribute ("value"), 2.5);
}

TEST (State, RoundTripRestoresEveryParameter)
{
    processor::SchluerforgelProcessor saved;
    moveEveryParameter (saved);
    juce::MemoryBlock block;
    saved.getStateInformation (block);

    processor::SchluerforgelProcessor restored;
    restore (restored, block);
    EXPECT_EQ (snapshot (restored), snapshot (saved));

    // Saving again gives the same block.
    juce::MemoryBlock again;
    restored.getStateInformation (again);
    // Equal bytes ask for more than equal values: the order of the children, the root's attributes
    // and the way numbers are written must match too.
    EXPECT_EQ (again, block);
}

TEST (State, RejectedBlocksChangeNothing)
{
    const auto goodXml = stateXml ("SCHLUERFORGEL", "<PARAM id=\"pressure\" value=\"0.1\"/>");

    auto wrongMagic = makeBlock (goodXml);
    // Only the first byte is spoilt. Text and length stay good, so nothing but the magic can cause
    // the rejection.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Where the header is at fault the text is goodXml, and the other plug-in's state carries the
    // same parameter. If one of these were accepted, pressure would go to 0.1 and the snapshots
    // would differ.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (8, true) },
        { "header alone", makeBlock ({}, 0, false) },
        { "wrong magic", wrongMagic },
        { "length field 0", makeBlock (goodXml, 0) },
        { "negative length field", makeBlock (goodXml, -5) },
        { "not XML", makeBlock ("this is no state at all") },
        { "broken XML", makeBlock ("<SCHLUERFORGEL><PARAM id=\"pressure\" value=\"0.1\"") },
        { "another plug-in's state", makeBlock (stateXml ("OTHERPLUGIN", "<PARAM id=\"pressure\" value=\"0.1\"/>")) },
    };

    for (const auto& [what, block] : cases)
    {
        SCOPED_TRACE (what);
        // Each case gets its own processor, so a block wrongly accepted in one case cannot disturb
        // the next.
        processor::SchluerforgelProcessor processor;
        moveEveryParameter (processor);
        const auto before = snapshot (processor);
        restore (processor, block);
        EXPECT_EQ (snapshot (processor), before);
    }
}

TEST (State, AcceptedBlocksFillMissingValuesWithDefaultsAndLimitToTheRange)
{
    processor::SchluerforgelProcessor processor;
    // With the parameters moved first, a missing value must be actively set to its default; merely
    // leaving it alone would fail below.
    moveEveryParameter (processor);

    const auto xml = stateXml ("schluerforgel", // the tag is compared without regard to case
                               "<PARAM id=\"pressure\" value=\"0.125\"/>"
                               "<PARAM id=\"length\" value=\"50\"/>"
                               "<PARAM id=\"gain\" value=\"-99\"/>"
                               "<PARAM id=\"type\" value=\"2\"/>"
                               "<PARAM id=\"vowel\"/>");
    restore (processor, makeBlock (xml));

    EXPECT_FLOAT_EQ (plain (processor, "pressure"), 0.125f);
    // 50 is above the range and stops at its upper end, 8; the gain of -99 stops at its lower end,
    // -24.
    EXPECT_FLOAT_EQ (plain (processor, "length"), 8.0f);
    EXPECT_FLOAT_EQ (plain (processor, "gain"), -24.0f);
    EXPECT_FLOAT_EQ (plain (processor, "type"), 2.0f);
    EXPECT_FLOAT_EQ (plain (processor, "vowel"), 0.5f);  // no value: the default
    EXPECT_FLOAT_EQ (plain (processor, "cellar"), 0.2f); // no child: the default
    EXPECT_FLOAT_EQ (plain (processor, "release"), 0.2f);
}

TEST (State, LengthFieldBeyondTheDataReadsOnlyWhatIsThere)
{
    const auto xml = stateXml ("SCHLUERFORGEL", "<PARAM id=\"fizz\" value=\"0.9\"/>");

    processor::SchluerforgelProcessor processor;
    // The field claims 100000 bytes for a text far shorter, and no zero closes it. Reading has to
    // be bounded by the size of the block, not by the field or a terminator.
    restore (processor, makeBlock (xml, 100000, false));
    EXPECT_FLOAT_EQ (plain (processor, "fizz"), 0.9f);
}

TEST (State, UnknownChildSurvivesTheNextSave)
{
    const auto xml = stateXml ("SCHLUERFORGEL", "<PARAM id=\"futureKnob\" value=\"0.7\"/>"
                                                "<PARAM id=\"throat\" value=\"-0.5\"/>");

    processor::SchluerforgelProcessor processor;
    restore (processor, makeBlock (xml));
    EXPECT_FLOAT_EQ (plain (processor, "throat"), -0.5f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // Reading with JUCE's own function shows that the saved block keeps to the framework's binary
    // layout.
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (savedXml, nullptr);
    // Two children came in, one of them unknown. The eleven other parameters are added to them,
    // which makes 13.
    EXPECT_EQ (savedXml->getNumChildElements(), 13);

    // The restored children keep their order; the missing parameters follow at the end.
    EXPECT_EQ (savedXml->getChildElement (0)->getStringAttribute ("id"), "futureKnob");
    // The comparison is exact in double: a value that had passed through a float would come back
    // as about 0.69999999 and fail.
    EXPECT_EQ (savedXml->getChildElement (0)->getDoubleAttribute ("value"), 0.7);
    EXPECT_EQ (savedXml->getChildElement (1)->getStringAttribute ("id"), "throat");
}

TEST (State, TheMpeSwitchAndBendRangesComeBackAndAStateWithoutThemPlaysAsAFreshInstrument)
{
    struct Case
    {
        processor::MpeInput::Mode mode;
        int perNote, master;
    };
    // The first case differs from a fresh instrument in the mode alone, the last in the ranges
    // alone, so either difference must be enough for the settings to be saved. 96 is the highest
    // per-note range that is accepted, and 0 is a valid master range.
    const Case cases[] = { { processor::MpeInput::Mode::on, 48, 2 },
                           { processor::MpeInput::Mode::off, 24, 12 },
                           { processor::MpeInput::Mode::automatic, 96, 0 } };

    for (const auto& c : cases)
    {
        processor::SchluerforgelProcessor played;
        played.getMpeSettings().setMode (c.mode);
        played.getMpeSettings().setBendRanges (c.perNote, c.master);
        juce::MemoryBlock block;
        played.getStateInformation (block);

        processor::SchluerforgelProcessor reopened;
        restore (reopened, block);
        EXPECT_EQ (reopened.getMpeSettings().getMode(), c.mode);
        EXPECT_EQ (reopened.getMpeSettings().getPerNoteBendRange(), c.perNote);
        EXPECT_EQ (reopened.getMpeSettings().getMasterBendRange(), c.master);

        // A state from before MPE, restored over it, brings the fresh instrument's settings back.
        restore (reopened, makeBlock (stateXml ("SCHLUERFORGEL", "<PARAM id=\"throat\" value=\"-0.5\"/>")));
        EXPECT_EQ (reopened.getMpeSettings().getMode(), processor::MpeInput::Mode::automatic);
        EXPECT_EQ (reopened.getMpeSettings().getPerNoteBendRange(), 48);
        EXPECT_EQ (reopened.getMpeSettings().getMasterBendRange(), 2);
    }

    // As a fresh instrument has them, they are not written at all: such states stay as they were.
    processor::SchluerforgelProcessor fresh;
    juce::MemoryBlock block;
    fresh.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("MPE"), nullptr);
}

TEST (State, MpeSettingsThatAreNoneLeaveTheFreshInstrumentsAndAreNotKeptTwice)
{
    // The first child has an unknown mode and ranges beyond both ends, the second a number with
    // letters after it, which must not be read as 12, and the third no attributes at all.
    const char* const children[] = {
        "<MPE mode=\"banana\" perNoteBendRange=\"200\" masterBendRange=\"-3\"/>",
        "<MPE mode=\"\" perNoteBendRange=\"12abc\" masterBendRange=\"\"/>",
        "<MPE/>",
    };
    for (const auto* child : children)
    {
        SCOPED_TRACE (child);
        processor::SchluerforgelProcessor processor;
        // None of these three settings is the fresh instrument's, so finding the fresh ones after
        // the restore proves that they were reset.
        processor.getMpeSettings().setMode (processor::MpeInput::Mode::off);
        processor.getMpeSettings().setBendRanges (5, 5);
        restore (processor, makeBlock (stateXml ("SCHLUERFORGEL", child)));
        EXPECT_EQ (processor.getMpeSettings().getMode(), processor::MpeInput::Mode::automatic);
        EXPECT_EQ (processor.getMpeSettings().getPerNoteBendRange(), 48);
        EXPECT_EQ (processor.getMpeSettings().getMasterBendRange(), 2);

        // A mode other than automatic makes the next save write an MPE element. It has to take the
        // place of the restored one, not stand beside it.
        processor.getMpeSettings().setMode (processor::MpeInput::Mode::on);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NE (xml, nullptr);
        int count = 0;
        for (const auto* element : xml->getChildWithTagNameIterator ("MPE"))
        {
            ++count;
            EXPECT_EQ (element->getStringAttribute ("mode"), "on");
        }
        EXPECT_EQ (count, 1);
    }
}

TEST (State, BendRangesThatMidiSetGoIntoTheSavedState)
{
    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Controllers 101 and 100 select a registered parameter and controller 6 sets it, so the order
    // within each group of three matters. Parameter 6 on channel 1 configures an MPE zone with 15
    // member channels; parameter 0 on channel 2, one of those members, then sets the bend range to
    // 36 semitones. The events share sample 0, where the buffer keeps them in the order they were
    // added.
    for (const auto& [channel, number, value] :
         { std::tuple{ 1, 101, 0 }, { 1, 100, 6 }, { 1, 6, 15 }, { 2, 101, 0 }, { 2, 100, 0 }, { 2, 6, 36 } })
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.getMpeSettings().isActive());
    EXPECT_EQ (processor.getMpeSettings().getPerNoteBendRange(), 36);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    processor::SchluerforgelProcessor reopened;
    restore (reopened, block);
    // This instrument never saw the MIDI, so the 36 can only come from the saved state. The master
    // range stays at 2 because the message went to a member channel.
    EXPECT_EQ (reopened.getMpeSettings().getPerNoteBendRange(), 36);
    EXPECT_EQ (reopened.getMpeSettings().getMasterBendRange(), 2);
}
