// Values no musician can set but a damaged project or a careless host can hand over: a saved
// value that is not a number, or a parameter set to not-a-number through automation. The
// instrument keeps sounding right and no voice gets stuck.
#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::MemoryBlock stateBlock (const juce::String& children)
{
    return processor::StateBlock::withText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>" + children +
                                            "</SCHLUERFORGEL>");
}

float plain (processor::SchluerforgelProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

float defaultOf (processor::SchluerforgelProcessor& processor, const char* id)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

struct Played
{
    std::int64_t badSamples = 0;
    float peak = 0.0f;
    bool voicesFreeAfterRelease = false;
};

/** A held chord for half a second, then released; at most ten seconds of tail. */
Played playChord (processor::SchluerforgelProcessor& processor)
{
    Played played;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const int note : { 40, 52, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);

    const auto render = [&]
    {
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = buffer.getSample (channel, i);
                if (! std::isfinite (s) || std::abs (s) > 1.0f)
                    ++played.badSamples;
                else
                    played.peak = std::max (played.peak, std::abs (s));
            }
    };

    for (int block = 0; block < 48; ++block)
        render();

    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    for (int block = 0; block < 940 && processor.getNumActiveVoices() > 0; ++block)
        render();

    played.voicesFreeAfterRelease = processor.getNumActiveVoices() == 0;
    return played;
}

/** Every parameter's ID, in the order hosts see them. */
std::vector<const char*> allIds()
{
    std::vector<const char*> ids;
    for (const auto* info : schluerf::Parameters::all)
        ids.push_back (info->id);
    return ids;
}

struct SavedNotANumber : ::testing::TestWithParam<const char*>
{
};

TEST_P (SavedNotANumber, ThatParameterFallsBackToItsDefaultAndTheRestIsRestored)
{
    const juce::String id = GetParam();
    processor::SchluerforgelProcessor processor;
    const auto block = stateBlock ("<PARAM id=\"" + id + "\" value=\"nan\"/><PARAM id=\"" +
                                   (id == "fizz" ? "vowel" : "fizz") + "\" value=\"0.9\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (plain (processor, id.toRawUTF8()), defaultOf (processor, id.toRawUTF8()));
    EXPECT_FLOAT_EQ (plain (processor, id == "fizz" ? "vowel" : "fizz"), 0.9f);

    const auto played = playChord (processor);
    EXPECT_EQ (played.badSamples, 0);
    EXPECT_GT (played.peak, 0.0f);
    EXPECT_TRUE (played.voicesFreeAfterRelease);
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, SavedNotANumber, ::testing::ValuesIn (allIds()));

struct AutomatedNotANumber : ::testing::TestWithParam<const char*>
{
};

TEST_P (AutomatedNotANumber, TheParameterTakesItsDefaultTheSoundStaysFiniteAndTheVoicesEnd)
{
    processor::SchluerforgelProcessor processor;
    auto* parameter = processor.getValueTreeState().getParameter (GetParam());
    parameter->setValueNotifyingHost (0.9f);
    parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // What the host and the editor read back is the default, not a NaN they would pass on.
    EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (GetParam())->load(),
               defaultOf (processor, GetParam()));
    EXPECT_EQ (parameter->getCurrentValueAsText(), parameter->getText (parameter->getDefaultValue(), 0));

    const auto played = playChord (processor);
    EXPECT_EQ (played.badSamples, 0);
    EXPECT_GT (played.peak, 0.0f);
    EXPECT_TRUE (played.voicesFreeAfterRelease);
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, AutomatedNotANumber, ::testing::ValuesIn (allIds()));
} // namespace

namespace
{
TEST (SavedTextNotUtf8, TheBlockIsIgnoredLikeAnyTextThatIsNotXml)
{
    // An element left open, then text that is not UTF-8 up to the end: the framework's XML reader
    // used to read past the end of its buffer here.
    processor::SchluerforgelProcessor processor;
    processor.getValueTreeState().getParameter ("fizz")->setValueNotifyingHost (1.0f);

    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>"
                             "<PARAM id=\"fizz\" value=\"0.1\"/><PARAM id=\"gain\">";
    juce::MemoryBlock text (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    const std::uint8_t notUtf8[9] = { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff };
    text.append (notUtf8, sizeof (notUtf8));
    const auto block = processor::StateBlock::withText (text);

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "fizz"), 1.0f);
}
} // namespace

namespace
{
TEST (SavedValueNamedTwice, TheFirstCountsAndTheNextSaveWritesIt)
{
    processor::SchluerforgelProcessor processor;
    const auto block = stateBlock ("<PARAM id=\"release\" value=\"0.5\" value=\"1.5\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "release"), 0.5f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    processor::SchluerforgelProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (plain (reloaded, "release"), 0.5f);
}
} // namespace

namespace
{
struct SavedTextMalformed : ::testing::TestWithParam<std::vector<std::uint8_t>>
{
};

TEST_P (SavedTextMalformed, TheBlockIsIgnored)
{
    // A tag name with one malformed character: the framework reads it, but writes it back as bytes
    // it would refuse, so the next save could not be restored.
    processor::SchluerforgelProcessor processor;
    juce::MemoryBlock text;
    const juce::String before =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL><PARAM id=\"fizz\" value=\"0.9\"/><X";
    text.append (before.toRawUTF8(), before.getNumBytesAsUTF8());
    text.append (GetParam().data(), GetParam().size());
    const juce::String after = " id=\"gain\" value=\"-3\"/></SCHLUERFORGEL>";
    text.append (after.toRawUTF8(), after.getNumBytesAsUTF8());

    const auto block = processor::StateBlock::withText (text);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (plain (processor, "fizz"), defaultOf (processor, "fizz"));
}

INSTANTIATE_TEST_SUITE_P (OverlongSurrogateTooLargeStrayOrCut, SavedTextMalformed,
                          ::testing::Values (std::vector<std::uint8_t>{ 0xc1, 0xb2 },
                                             std::vector<std::uint8_t>{ 0xe0, 0x80, 0xaf },
                                             std::vector<std::uint8_t>{ 0xed, 0xa0, 0x80 },
                                             std::vector<std::uint8_t>{ 0xf4, 0x90, 0x80, 0x80 },
                                             std::vector<std::uint8_t>{ 0x80 },
                                             std::vector<std::uint8_t>{ 0xe2, 0x82 }));

TEST (SavedTextUtf8, GoodCharactersOfEveryLengthAreAccepted)
{
    processor::SchluerforgelProcessor processor;
    const auto block = stateBlock (juce::String::fromUTF8 (
        "<PARAM id=\"fizz\" value=\"0.9\"/><X note=\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x8d\xba\"/>"));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "fizz"), 0.9f);
}
} // namespace

namespace
{
struct SavedProcessingInstruction : ::testing::TestWithParam<const char*>
{
};

TEST_P (SavedProcessingInstruction, TheBlockIsIgnoredAndNothingHangs)
{
    // The framework's XML reader used to loop forever on these.
    processor::SchluerforgelProcessor processor;
    const auto block = stateBlock (GetParam());
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (plain (processor, "fizz"), defaultOf (processor, "fizz"));
}

INSTANTIATE_TEST_SUITE_P (InElementContent, SavedProcessingInstruction,
                          ::testing::Values ("<PARAM id=\"fizz\" value=\"0.9\"/><?x?>text",
                                             "<PARAM id=\"fizz\" value=\"0.9\"><?pi data?> text</PARAM>"));
} // namespace

namespace
{
TEST (SavedHexReference, UnterminatedAtTheEndTheBlockIsIgnored)
{
    // The framework's XML reader used to step over the end of the text here.
    processor::SchluerforgelProcessor processor;
    const auto block = processor::StateBlock::withText (
        juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>"
                      "<PARAM id=\"fizz\" value=\"0.9\"/><PARAM id=\"gain\" value=\"-1&#x0"));

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (plain (processor, "fizz"), defaultOf (processor, "fizz"));
}

TEST (SavedHexReference, WellFormedOnesAreRead)
{
    processor::SchluerforgelProcessor processor;
    const auto block = stateBlock ("<PARAM id=\"fizz\" value=\"0.9\" note=\"&#x41;&#X263a;\"/>");
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_FLOAT_EQ (plain (processor, "fizz"), 0.9f);
}
} // namespace

namespace
{
using testsupport::floatWithBits;

/** A value a host sends a choice parameter, and the choice that must come of it. */
struct OddChoiceValue
{
    const char* what;
    float normalisedValue;
    bool meansLastChoice; // otherwise the first, which is also the default of both choices
};

void PrintTo (const OddChoiceValue& c, std::ostream* os)
{
    *os << c.what;
}

const OddChoiceValue oddChoiceValues[] = {
    { "quiet NaN", std::numeric_limits<float>::quiet_NaN(), false },
    { "NaN 0x7fc00001", floatWithBits (0x7fc00001), false },
    { "NaN 0xffc12345", floatWithBits (0xffc12345), false },
    { "signalling NaN 0x7f800001", floatWithBits (0x7f800001), false },
    { "NaN 0x7fffffff", floatWithBits (0x7fffffff), false },
    { "plus infinity", std::numeric_limits<float>::infinity(), true },
    { "minus infinity", -std::numeric_limits<float>::infinity(), false },
    { "above the range", 7.0f, true },
    { "below the range", -3.0f, false },
};

struct ChoiceSentOddValue : ::testing::TestWithParam<std::tuple<const char*, OddChoiceValue>>
{
};

TEST_P (ChoiceSentOddValue, SelectsAValidChoiceForHostEditorAndSound)
{
    const auto& [id, odd] = GetParam();
    processor::SchluerforgelProcessor processor;
    auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter (id));
    ASSERT_NE (choice, nullptr);
    const int expected = odd.meansLastChoice ? choice->choices.size() - 1 : 0;

    // Once as a host's automation, which the editor and the sound hear of, and once as a bare
    // value, as a host's own parameter reading sets it.
    juce::AudioProcessorParameter& asHostSeesIt = *choice;
    for (const bool notifying : { true, false })
    {
        SCOPED_TRACE (notifying ? "setValueNotifyingHost" : "setValue");
        choice->setValueNotifyingHost (odd.meansLastChoice ? 0.0f : 1.0f); // so that the odd value moves it

        if (notifying)
            asHostSeesIt.setValueNotifyingHost (odd.normalisedValue);
        else
            asHostSeesIt.setValue (odd.normalisedValue);

        EXPECT_EQ (choice->getIndex(), expected);
        EXPECT_EQ (choice->getCurrentChoiceName(), choice->choices[expected]);
        EXPECT_FALSE (std::isnan (asHostSeesIt.getValue()));
        EXPECT_EQ (asHostSeesIt.getValue(), choice->convertTo0to1 (static_cast<float> (expected)));
    }

    // The value the sound reads is the one of the last host move.
    choice->setValueNotifyingHost (odd.normalisedValue);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (id)->load(), static_cast<float> (expected));

    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    if (juce::String (id) == schluerf::Parameters::type.id)
        EXPECT_EQ (static_cast<int> (processor.getVoiceSettings().type), expected);
    else
        EXPECT_EQ (processor.getVoiceSettings().oneShot, expected == 1);
}

INSTANTIATE_TEST_SUITE_P (TypeAndMode, ChoiceSentOddValue,
                          ::testing::Combine (::testing::Values (schluerf::Parameters::type.id,
                                                                 schluerf::Parameters::mode.id),
                                              ::testing::ValuesIn (oddChoiceValues)));
} // namespace
