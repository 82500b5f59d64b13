#include <gtest/gtest.h>

#include "processor/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <map>
#include <string>
#include <thread>

namespace juce
{
// The message loop's own single step (juce_events): dispatches one pending message or event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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

/** What a host hears from the instrument: parameter changes by index, gestures, and announced
    program changes, each also as one letter of a log in the order they came: b begin, v value,
    e end. */
struct HostListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        reported[index] = newValue;
        order += 'v';
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++begun[index];
        order += 'b';
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++ended[index];
        order += 'e';
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }

    std::map<int, float> reported;
    std::map<int, int> begun, ended;
    std::string order;
    int programChanges = 0;
};

float plainValue (SchluerforgelProcessor& processor, const Parameters::Info& parameter)
{
    return processor.apvts.getRawParameterValue (parameter.id)->load();
}

void setPlainValue (SchluerforgelProcessor& processor, const Parameters::Info& parameter, float value)
{
    auto* host = processor.apvts.getParameter (parameter.id);
    host->setValueNotifyingHost (host->convertTo0to1 (value));
}

void restore (SchluerforgelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

int programNamed (const char* name)
{
    const auto program = FactorySounds::findProgram (juce::String::fromUTF8 (name));
    return program.value_or (-1);
}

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

    // One gesture: every parameter begins, then the values come, then every parameter ends.
    const auto numParameters = Parameters::all.size();
    EXPECT_EQ (host.order,
               std::string (numParameters, 'b') + std::string (numParameters, 'v') + std::string (numParameters, 'e'));

    for (const auto* info : Parameters::all)
    {
        SCOPED_TRACE (info->id);
        auto* parameter = processor.apvts.getParameter (info->id);
        ASSERT_NE (parameter, nullptr);

        const auto report = host.reported.find (parameter->getParameterIndex());
        ASSERT_NE (report, host.reported.end()) << "the host never heard of the new value";
        EXPECT_FLOAT_EQ (report->second, parameter->getValue());
        EXPECT_EQ (host.begun[parameter->getParameterIndex()], 1);
        EXPECT_EQ (host.ended[parameter->getParameterIndex()], 1);
        EXPECT_NEAR (parameter->convertFrom0to1 (report->second), FactorySounds::getProgramValue (program, *info),
                     1.0e-5 * (info->range.end - info->range.start));
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProgram, ProgramChosenByAHost, ::testing::Range (0, FactorySounds::getNumPrograms()),
                          nameOfProgram);

//==============================================================================
// A host that reopens a session restores the instrument's state, then often chooses again the
// program it remembers as the last one chosen. The musician's changes after that choice are in
// the state and must survive it.

TEST (ProgramAndState, ASoundChosenAndChangedComesBackChangedWhenTheHostChoosesItAgain)
{
    const auto bierhalle = programNamed ("Bierhalle");
    ASSERT_GT (bierhalle, 0);

    SchluerforgelProcessor played;
    played.setCurrentProgram (bierhalle);
    EXPECT_FALSE (played.isProgramChanged());
    setPlainValue (played, Parameters::cellar, 0.1f);
    EXPECT_TRUE (played.isProgramChanged());
    const auto saved = stateOf (played);

    SchluerforgelProcessor reopened;
    HostListener host;
    reopened.addListener (&host);
    restore (reopened, saved);

    // The state names the program, and the host is told; the values are the state's.
    EXPECT_EQ (reopened.getCurrentProgram(), bierhalle);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_TRUE (reopened.isProgramChanged());
    EXPECT_NEAR (plainValue (reopened, Parameters::cellar), 0.1f, 1.0e-6f);

    // The host chooses the program it remembers: nothing changes, nothing is sent.
    host = HostListener();
    reopened.setCurrentProgram (bierhalle);
    reopened.removeListener (&host);

    EXPECT_EQ (host.order, "");
    EXPECT_EQ (host.programChanges, 0);
    EXPECT_NEAR (plainValue (reopened, Parameters::cellar), 0.1f, 1.0e-6f);
    EXPECT_EQ (stateOf (reopened), saved);
}

TEST (ProgramAndState, AnotherProgramChosenAfterARestoreBringsAllOfItsValues)
{
    SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Bierhalle"));
    setPlainValue (played, Parameters::cellar, 0.1f);

    SchluerforgelProcessor reopened;
    restore (reopened, stateOf (played));
    const auto knurrhahn = programNamed ("Knurrhahn");
    reopened.setCurrentProgram (knurrhahn);

    EXPECT_EQ (reopened.getCurrentProgram(), knurrhahn);
    EXPECT_FALSE (reopened.isProgramChanged());
    for (const auto* parameter : Parameters::all)
        EXPECT_NEAR (plainValue (reopened, *parameter), FactorySounds::getProgramValue (knurrhahn, *parameter),
                     1.0e-5f * (parameter->range.end - parameter->range.start))
            << parameter->id;
}

TEST (ProgramAndState, RestoringAStateNeverAppliesItsProgram)
{
    // A state that names one program but holds other values, as a state written by hand or by a
    // host that mixed them up: the values win, the program is only a name.
    SchluerforgelProcessor source;
    source.setCurrentProgram (programNamed ("Schluckauf"));
    for (const auto* parameter : Parameters::all)
        setPlainValue (source, *parameter, FactorySounds::getProgramValue (programNamed ("Verkniffen"), *parameter));
    const auto saved = stateOf (source);

    SchluerforgelProcessor reopened;
    restore (reopened, saved);

    EXPECT_EQ (reopened.getCurrentProgram(), programNamed ("Schluckauf"));
    EXPECT_TRUE (reopened.isProgramChanged());
    for (const auto* parameter : Parameters::all)
        EXPECT_EQ (plainValue (reopened, *parameter), plainValue (source, *parameter)) << parameter->id;
}
TEST (ProgramAndState, TheBlockAfterARestorePutsBackAndTellsTheHostEveryRestoredValue)
{
    // A host that chose a program just before it restored a state has heard that program's values
    // and may hand them back with the first block after the restore (the VST3 wrapper sets what
    // the host sends just before the block). The state's values win, and the host hears them.
    SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Bierhalle"));
    setPlainValue (played, Parameters::cellar, 0.1f);
    const auto saved = stateOf (played);

    SchluerforgelProcessor reopened;
    const auto knurrhahn = programNamed ("Knurrhahn");
    reopened.setCurrentProgram (knurrhahn);
    restore (reopened, saved);
    reopened.prepareToPlay (48000.0, 256);

    HostListener host;
    reopened.addListener (&host);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto* cellar = reopened.apvts.getParameter (Parameters::cellar.id);
    cellar->setValueNotifyingHost (
        cellar->convertTo0to1 (FactorySounds::getProgramValue (knurrhahn, Parameters::cellar)));
    ASSERT_NE (plainValue (reopened, Parameters::cellar), plainValue (played, Parameters::cellar));
    reopened.processBlock (buffer, midi);

    for (const auto* info : Parameters::all)
    {
        const auto* parameter = reopened.apvts.getParameter (info->id);
        const auto report = host.reported.find (parameter->getParameterIndex());
        ASSERT_NE (report, host.reported.end()) << info->id;
        EXPECT_EQ (report->second, parameter->getValue()) << info->id;
        EXPECT_EQ (plainValue (reopened, *info), plainValue (played, *info)) << info->id;
    }
    EXPECT_TRUE (reopened.isProgramChanged());

    // Once: after that, what the host sends holds (automation, say), and the host hears nothing.
    cellar->setValueNotifyingHost (cellar->convertTo0to1 (0.3f));
    host.order.clear();
    reopened.processBlock (buffer, midi);
    reopened.removeListener (&host);
    EXPECT_NEAR (plainValue (reopened, Parameters::cellar), 0.3f, 1.0e-6f);
    EXPECT_EQ (host.order, "");
}
TEST (ProgramAndState, AProgramChosenFromAnotherThreadIsToldAgainFromTheMessageThread)
{
    // A host that chooses the program from a thread of its own reads the values back when it hears
    // of the change; they must have reached it from the message thread by then.
    struct MessageThreadReports final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                reported[index] = value;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        std::map<int, float> reported;
    };

    SchluerforgelProcessor processor;
    MessageThreadReports host;
    processor.addListener (&host);

    const auto knurrhahn = programNamed ("Knurrhahn");
    std::thread hostThread ([&] { processor.setCurrentProgram (knurrhahn); });
    hostThread.join();
    EXPECT_TRUE (host.reported.empty());

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    processor.removeListener (&host);

    for (const auto* info : Parameters::all)
    {
        const auto* parameter = processor.apvts.getParameter (info->id);
        const auto report = host.reported.find (parameter->getParameterIndex());
        ASSERT_NE (report, host.reported.end()) << info->id;
        EXPECT_EQ (report->second, parameter->getValue()) << info->id;
        EXPECT_NEAR (plainValue (processor, *info), FactorySounds::getProgramValue (knurrhahn, *info),
                     1.0e-5f * (info->range.end - info->range.start))
            << info->id;
    }
}
} // namespace
