#include <gtest/gtest.h>

#include "processor/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <map>

namespace
{
juce::MemoryBlock stateOf (SchluerforgelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The plain values a state block holds, by parameter ID, read as the instrument reads them. */
std::map<juce::String, double> savedValues (const juce::MemoryBlock& block)
{
    std::map<juce::String, double> values;
    const auto reading = StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    if (reading.wasRefused())
        return values;

    for (const auto* child : reading.state->getChildIterator())
        values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

    return values;
}

/** The element and attribute names of a state block, without the values. */
juce::StringArray layoutOf (const juce::MemoryBlock& block)
{
    juce::StringArray layout;
    const auto reading = StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    if (reading.wasRefused())
        return layout;

    layout.add (reading.state->getTagName() + " " + juce::String (reading.state->getNumAttributes()));

    for (const auto* child : reading.state->getChildIterator())
    {
        juce::StringArray attributes;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            attributes.add (child->getAttributeName (i));

        layout.add (child->getTagName() + " " + child->getStringAttribute ("id") + " " +
                    attributes.joinIntoString (","));
    }

    return layout;
}

/** What a host hears from the instrument: parameter changes by index, and announced program changes. */
struct HostListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        reported[index] = newValue;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    std::map<int, float> reported;
    int programChanges = 0;
};

//==============================================================================
TEST (Programs, StandardComesFirstThenEverySoundByName)
{
    SchluerforgelProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), static_cast<int> (FactorySounds::sounds.size()) + 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Standard");

    for (std::size_t i = 0; i < FactorySounds::sounds.size(); ++i)
        EXPECT_EQ (processor.getProgramName (static_cast<int> (i) + 1), FactorySounds::sounds[i].getName());

    // Asked for a program there is not, the answer has no name.
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), juce::String());
}

TEST (Programs, KeepTheirNamesWhenAHostRenamesThem)
{
    SchluerforgelProcessor processor;
    const auto last = processor.getNumPrograms() - 1;
    const auto nameOfLast = processor.getProgramName (last);

    processor.changeProgramName (0, juce::String::fromUTF8 ("Mein R\xc3\xbclpser"));
    processor.changeProgramName (last, "Umbenannt");

    EXPECT_EQ (processor.getProgramName (0), "Standard");
    EXPECT_EQ (processor.getProgramName (last), nameOfLast);
}

TEST (Programs, AProgramThereIsNotChangesNothing)
{
    SchluerforgelProcessor processor;
    processor.setCurrentProgram (1);
    const auto before = stateOf (processor);

    for (const int program : { -1, processor.getNumPrograms(), 1000 })
    {
        SCOPED_TRACE (program);
        processor.setCurrentProgram (program);
        EXPECT_EQ (processor.getCurrentProgram(), 1);
        EXPECT_EQ (stateOf (processor), before);
    }
}

TEST (Programs, TheStandardProgramBringsBackTheFreshInstrument)
{
    SchluerforgelProcessor fresh;
    SchluerforgelProcessor played;

    played.setCurrentProgram (played.getNumPrograms() - 1);
    for (auto* parameter : played.getParameters())
        parameter->setValueNotifyingHost (0.37f);

    played.setCurrentProgram (0);

    EXPECT_EQ (played.getCurrentProgram(), 0);
    EXPECT_EQ (stateOf (played), stateOf (fresh));
}

//==============================================================================
/** Choosing program N as a host does (after another program and some turned knobs), then saving. */
class ProgramChosenByAHost : public ::testing::TestWithParam<int>
{
};

std::string nameOfProgram (const ::testing::TestParamInfo<int>& info)
{
    return "Program" + std::to_string (info.param);
}

TEST_P (ProgramChosenByAHost, SavesTheProgramsValuesInTheUsualFormat)
{
    const int program = GetParam();
    SchluerforgelProcessor processor;
    const auto freshLayout = layoutOf (stateOf (processor));

    processor.setCurrentProgram ((program + 1) % processor.getNumPrograms());
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);

    processor.setCurrentProgram (program);
    EXPECT_EQ (processor.getCurrentProgram(), program);

    const auto state = stateOf (processor);
    const auto values = savedValues (state);
    ASSERT_EQ (values.size(), Parameters::all.size());

    for (const auto* parameter : Parameters::all)
    {
        SCOPED_TRACE (parameter->id);
        const auto expected = FactorySounds::getProgramValue (program, *parameter);
        const auto tolerance = 1.0e-5 * (parameter->range.end - parameter->range.start);
        ASSERT_EQ (values.count (parameter->id), 1u);
        EXPECT_NEAR (values.at (parameter->id), expected, tolerance);
    }

    // A program change is only values: the block looks like any other.
    EXPECT_EQ (layoutOf (state), freshLayout);
}

TEST_P (ProgramChosenByAHost, TellsTheHostEveryNewValueAndTheProgramChange)
{
    const int program = GetParam();
    SchluerforgelProcessor processor;
    processor.setCurrentProgram ((program + 1) % processor.getNumPrograms());

    HostListener host;
    processor.addListener (&host);
    processor.setCurrentProgram (program);
    processor.removeListener (&host);

    EXPECT_EQ (host.programChanges, 1);

    for (const auto* info : Parameters::all)
    {
        SCOPED_TRACE (info->id);
        auto* parameter = processor.apvts.getParameter (info->id);
        ASSERT_NE (parameter, nullptr);

        const auto report = host.reported.find (parameter->getParameterIndex());
        ASSERT_NE (report, host.reported.end()) << "the host never heard of the new value";
        EXPECT_FLOAT_EQ (report->second, parameter->getValue());
        EXPECT_NEAR (parameter->convertFrom0to1 (report->second), FactorySounds::getProgramValue (program, *info),
                     1.0e-5 * (info->range.end - info->range.start));
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProgram, ProgramChosenByAHost, ::testing::Range (0, FactorySounds::getNumPrograms()),
                          nameOfProgram);
} // namespace
