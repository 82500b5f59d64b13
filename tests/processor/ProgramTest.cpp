#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "tests/support/VariedTiming.h"

#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace juce
{
// The message loop's own single step (juce_events): dispatches one pending message or event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
juce::MemoryBlock stateOf (processor::SchluerforgelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The plain values a state block holds, by parameter ID, read as the instrument reads them. */
std::map<juce::String, double> savedValues (const juce::MemoryBlock& block)
{
    std::map<juce::String, double> values;
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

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
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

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

float plainValue (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& parameter)
{
    return processor.getValueTreeState().getRawParameterValue (parameter.id)->load();
}

void setPlainValue (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& parameter,
                    float value)
{
    auto* host = processor.getValueTreeState().getParameter (parameter.id);
    host->setValueNotifyingHost (host->convertTo0to1 (value));
}

void restore (processor::SchluerforgelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

int programNamed (const char* name)
{
    const auto program = processor::SoundLibrary::findProgram (juce::String::fromUTF8 (name));
    return program.value_or (-1);
}

//==============================================================================
TEST (Programs, StandardComesFirstThenEverySoundByName)
{
    processor::SchluerforgelProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), static_cast<int> (schluerf::FactorySounds::sounds.size()) + 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Standard");

    for (std::size_t i = 0; i < schluerf::FactorySounds::sounds.size(); ++i)
        EXPECT_EQ (processor.getProgramName (static_cast<int> (i) + 1),
                   juce::String (schluerf::FactorySounds::sounds[i].getName()));

    // Asked for a program there is not, the answer has no name.
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    EXPECT_EQ (processor.getProgramName (processor.getNumPrograms()), juce::String());
}

TEST (Programs, KeepTheirNamesWhenAHostRenamesThem)
{
    processor::SchluerforgelProcessor processor;
    const auto last = processor.getNumPrograms() - 1;
    const auto nameOfLast = processor.getProgramName (last);

    processor.changeProgramName (0, juce::String::fromUTF8 ("Mein R\xc3\xbclpser"));
    processor.changeProgramName (last, "Umbenannt");

    EXPECT_EQ (processor.getProgramName (0), "Standard");
    EXPECT_EQ (processor.getProgramName (last), nameOfLast);
}

TEST (Programs, AProgramThereIsNotChangesNothing)
{
    processor::SchluerforgelProcessor processor;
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
    processor::SchluerforgelProcessor fresh;
    processor::SchluerforgelProcessor played;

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
    processor::SchluerforgelProcessor processor;
    const auto freshLayout = layoutOf (stateOf (processor));

    processor.setCurrentProgram ((program + 1) % processor.getNumPrograms());
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.37f);

    processor.setCurrentProgram (program);
    EXPECT_EQ (processor.getCurrentProgram(), program);

    const auto state = stateOf (processor);
    const auto values = savedValues (state);
    ASSERT_EQ (values.size(), schluerf::Parameters::all.size());

    for (const auto* parameter : schluerf::Parameters::all)
    {
        SCOPED_TRACE (parameter->id);
        const auto expected = schluerf::FactorySounds::getProgramValue (program, *parameter);
        const auto tolerance = 1.0e-5 * (parameter->range.end - parameter->range.start);
        ASSERT_EQ (values.count (parameter->id), 1u);
        EXPECT_NEAR (values.at (parameter->id), expected, tolerance);
    }

    // A program change is only values: the block looks like any other.
    EXPECT_EQ (layoutOf (state), freshLayout);
}

TEST_P (ProgramChosenByAHost, TellsTheHostEveryNewValueAsOneChange)
{
    const int program = GetParam();
    processor::SchluerforgelProcessor processor;
    processor.setCurrentProgram ((program + 1) % processor.getNumPrograms());

    HostListener host;
    processor.addListener (&host);
    processor.setCurrentProgram (program);
    processor.removeListener (&host);

    // The host chose the program: it is not told that it did.
    EXPECT_EQ (host.programChanges, 0);

    // One gesture: every parameter begins, then the values come, then every parameter ends.
    const auto numParameters = schluerf::Parameters::all.size();
    EXPECT_EQ (host.order,
               std::string (numParameters, 'b') + std::string (numParameters, 'v') + std::string (numParameters, 'e'));

    for (const auto* info : schluerf::Parameters::all)
    {
        SCOPED_TRACE (info->id);
        auto* parameter = processor.getValueTreeState().getParameter (info->id);
        ASSERT_NE (parameter, nullptr);

        const auto report = host.reported.find (parameter->getParameterIndex());
        ASSERT_NE (report, host.reported.end()) << "the host never heard of the new value";
        EXPECT_FLOAT_EQ (report->second, parameter->getValue());
        EXPECT_EQ (host.begun[parameter->getParameterIndex()], 1);
        EXPECT_EQ (host.ended[parameter->getParameterIndex()], 1);
        EXPECT_NEAR (parameter->convertFrom0to1 (report->second),
                     schluerf::FactorySounds::getProgramValue (program, *info),
                     1.0e-5 * (info->range.end - info->range.start));
    }
}

INSTANTIATE_TEST_SUITE_P (EveryProgram, ProgramChosenByAHost,
                          ::testing::Range (0, schluerf::FactorySounds::getNumPrograms()), nameOfProgram);

//==============================================================================
// A host that reopens a session restores the instrument's state, then often chooses again the
// program it remembers as the last one chosen. The musician's changes after that choice are in
// the state and must survive it.

TEST (ProgramAndState, ASoundChosenAndChangedComesBackChangedWhenTheHostChoosesItAgain)
{
    const auto bierhalle = programNamed ("Bierhalle");
    ASSERT_GT (bierhalle, 0);

    processor::SchluerforgelProcessor played;
    played.setCurrentProgram (bierhalle);
    EXPECT_FALSE (played.getSoundLibrary().isProgramChanged());
    setPlainValue (played, schluerf::Parameters::cellar, 0.1f);
    EXPECT_TRUE (played.getSoundLibrary().isProgramChanged());
    const auto saved = stateOf (played);

    processor::SchluerforgelProcessor reopened;
    HostListener host;
    reopened.addListener (&host);
    restore (reopened, saved);

    // The state names the program, and the host is told; the values are the state's.
    EXPECT_EQ (reopened.getCurrentProgram(), bierhalle);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_TRUE (reopened.getSoundLibrary().isProgramChanged());
    EXPECT_NEAR (plainValue (reopened, schluerf::Parameters::cellar), 0.1f, 1.0e-6f);

    // The host chooses the program it remembers: nothing changes, nothing is sent.
    host = HostListener();
    reopened.setCurrentProgram (bierhalle);
    reopened.removeListener (&host);

    EXPECT_EQ (host.order, "");
    EXPECT_EQ (host.programChanges, 0);
    EXPECT_NEAR (plainValue (reopened, schluerf::Parameters::cellar), 0.1f, 1.0e-6f);
    EXPECT_EQ (stateOf (reopened), saved);
}

TEST (ProgramAndState, AnotherProgramChosenAfterARestoreBringsAllOfItsValues)
{
    processor::SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Bierhalle"));
    setPlainValue (played, schluerf::Parameters::cellar, 0.1f);

    processor::SchluerforgelProcessor reopened;
    restore (reopened, stateOf (played));
    const auto knurrhahn = programNamed ("Knurrhahn");
    reopened.setCurrentProgram (knurrhahn);

    EXPECT_EQ (reopened.getCurrentProgram(), knurrhahn);
    EXPECT_FALSE (reopened.getSoundLibrary().isProgramChanged());
    for (const auto* parameter : schluerf::Parameters::all)
        EXPECT_NEAR (plainValue (reopened, *parameter),
                     schluerf::FactorySounds::getProgramValue (knurrhahn, *parameter),
                     1.0e-5f * (parameter->range.end - parameter->range.start))
            << parameter->id;
}

TEST (ProgramAndState, RestoringAStateNeverAppliesItsProgram)
{
    // A state that names one program but holds other values, as a state written by hand or by a
    // host that mixed them up: the values win, the program is only a name.
    processor::SchluerforgelProcessor source;
    source.setCurrentProgram (programNamed ("Schluckauf"));
    for (const auto* parameter : schluerf::Parameters::all)
        setPlainValue (source, *parameter,
                       schluerf::FactorySounds::getProgramValue (programNamed ("Verkniffen"), *parameter));
    const auto saved = stateOf (source);

    processor::SchluerforgelProcessor reopened;
    restore (reopened, saved);

    EXPECT_EQ (reopened.getCurrentProgram(), programNamed ("Schluckauf"));
    EXPECT_TRUE (reopened.getSoundLibrary().isProgramChanged());
    for (const auto* parameter : schluerf::Parameters::all)
        EXPECT_EQ (plainValue (reopened, *parameter), plainValue (source, *parameter)) << parameter->id;
}
TEST (ProgramAndState, WhatTheHostSetsAfterARestoreHoldsThroughTheBlocksEvenWhereItEqualsAnEarlierProgram)
{
    // A host that chose Knurrhahn, then restored a session, then sets the cellar to Knurrhahn's
    // value: that is a setting like any other, and the blocks keep it.
    processor::SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Bierhalle"));
    setPlainValue (played, schluerf::Parameters::cellar, 0.1f);
    const auto saved = stateOf (played);

    processor::SchluerforgelProcessor reopened;
    const auto knurrhahn = programNamed ("Knurrhahn");
    reopened.setCurrentProgram (knurrhahn);
    restore (reopened, saved);
    reopened.prepareToPlay (48000.0, 256);

    HostListener host;
    reopened.addListener (&host);
    const auto knurrhahnsCellar = schluerf::FactorySounds::getProgramValue (knurrhahn, schluerf::Parameters::cellar);
    ASSERT_NE (knurrhahnsCellar, plainValue (reopened, schluerf::Parameters::cellar));
    setPlainValue (reopened, schluerf::Parameters::cellar, knurrhahnsCellar);
    host.order.clear();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
        reopened.processBlock (buffer, midi);
    reopened.removeListener (&host);

    EXPECT_NEAR (plainValue (reopened, schluerf::Parameters::cellar), knurrhahnsCellar, 1.0e-6f);
    EXPECT_EQ (host.order, "") << "a block told the host something";
    EXPECT_NEAR (savedValues (stateOf (reopened))[schluerf::Parameters::cellar.id], knurrhahnsCellar, 1.0e-6);
}

//==============================================================================
// The same under stress: the threads of a host (its own, the message thread, the audio thread)
// meeting over the sound in every order, each scenario many times with varied timing.

/** A host that keeps what the instrument tells it and hands it all back, set on its own thread,
    just before it saves or restores a state: the framework's VST3 host keeps what it hears from the
    plug-in on any thread but its own for its edit controller, and sets it there at its next save,
    restore or timer. What the instrument tells on the host's own thread (values of a program the
    host chose there) the VST3 wrapper hands to the host with the next block, from the audio
    thread, so the host keeps that too; only what the host sets itself is not told back. It offers
    its edit interface, as a VST3 host's component handler, and sets what it is handed there. Its
    own thread is the one that called takeThread(); with the instrument's window open, the message
    thread is the host's too (hosts run the window on their own thread). */
class KeepingHost final
    : public juce::AudioProcessorListener
    , public processor::HostValues::Edits
{
public:
    explicit KeepingHost (processor::SchluerforgelProcessor& processorToHost)
        : processor (processorToHost)
    {
        processor.addListener (this);
        processor.getHostValues().setEdits (this);
    }

    ~KeepingHost() override
    {
        processor.getHostValues().setEdits (nullptr);
        processor.removeListener (this);
    }

    // The host's edit interface, as VST3's component handler: what it is handed it sets itself.
    void beginEdit (std::size_t) override {}
    void endEdit (std::size_t) override {}
    void performEdit (std::size_t parameter, float value) override
    {
        const juce::ScopedValueSetter<bool> itself (settingItself, true);
        processor.getParameters()[(int) parameter]->setValueNotifyingHost (value);
    }

    void takeThread() { hostThread = std::this_thread::get_id(); }
    void openWindow() { windowThread = std::this_thread::get_id(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if ((std::this_thread::get_id() == hostThread.load() && settingItself) ||
            std::this_thread::get_id() == windowThread.load())
            return;

        const std::scoped_lock lock (keptLock);
        kept[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void set (const schluerf::Parameters::Info& info, float plain)
    {
        const juce::ScopedValueSetter<bool> itself (settingItself, true);
        auto* parameter = processor.getValueTreeState().getParameter (info.id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void choose (int program) { processor.setCurrentProgram (program); }

    juce::MemoryBlock save()
    {
        handBack();
        return stateOf (processor);
    }

    void restore (const juce::MemoryBlock& block)
    {
        handBack();
        const juce::ScopedValueSetter<bool> itself (settingItself, true);
        ::restore (processor, block);
    }

private:
    void handBack()
    {
        const juce::ScopedValueSetter<bool> itself (settingItself, true);
        std::map<int, float> values;
        {
            const std::scoped_lock lock (keptLock);
            values.swap (kept);
        }

        for (const auto& [index, value] : values)
            if (auto* parameter = processor.getParameters()[index]; parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);
    }

    processor::SchluerforgelProcessor& processor;
    std::atomic<std::thread::id> hostThread{};
    std::atomic<std::thread::id> windowThread{};
    bool settingItself = false; // the host's thread's
    std::mutex keptLock;
    std::map<int, float> kept;
};

/** Runs `hostSteps` on a host thread of its own while this thread, as the message thread, handles
    the instrument's messages and runs `windowStep` once, after a varied pause; with `playing`, an
    audio thread plays blocks of it all the while. Returns with every message handled. */
void asAHost (processor::SchluerforgelProcessor* playing, const std::function<void()>& hostSteps,
              const std::function<void()>& windowStep = {})
{
    std::atomic<bool> hostDone{ false };
    std::atomic<bool> stopAudio{ false };

    std::thread audio;
    if (playing != nullptr)
    {
        audio = std::thread (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                while (! stopAudio.load())
                {
                    playing->processBlock (buffer, midi);
                    variedtiming::pause (300);
                }
            });
    }

    std::thread host (
        [&]
        {
            variedtiming::pause();
            hostSteps();
            hostDone = true;
        });

    bool windowDone = ! windowStep;
    const auto windowAt = juce::Time::getMillisecondCounterHiRes() + juce::Random::getSystemRandom().nextInt (3);
    while (! hostDone.load() || ! windowDone)
    {
        if (! windowDone && juce::Time::getMillisecondCounterHiRes() >= windowAt)
        {
            windowStep();
            windowDone = true;
        }

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    }

    host.join();
    stopAudio = true;
    if (audio.joinable())
        audio.join();

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** What in a saved state differs from a program's values with some exceptions (plain values by
    parameter ID) and from the program it names and whether it says it was changed; empty when
    nothing does. */
std::string differencesFrom (const juce::MemoryBlock& block, int program, bool changed,
                             const std::map<juce::String, float>& exceptions = {})
{
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
    if (reading.wasRefused())
        return "no state";

    std::string differences;
    if (reading.state->getIntAttribute ("program", -1) != program)
        differences += " program " + reading.state->getStringAttribute ("program").toStdString();
    if (reading.state->getIntAttribute ("changed", -1) != (changed ? 1 : 0))
        differences += " changed " + reading.state->getStringAttribute ("changed").toStdString();

    const auto values = savedValues (block);
    for (const auto* info : schluerf::Parameters::all)
    {
        const auto exception = exceptions.find (info->id);
        const auto expected = exception != exceptions.end() ? exception->second
                                                            : schluerf::FactorySounds::getProgramValue (program, *info);
        const auto saved = values.find (info->id);
        if (saved == values.end() ||
            std::abs (saved->second - expected) > 1.0e-5 * (info->range.end - info->range.start))
            differences += " " + std::string (info->id) + " " +
                           (saved == values.end() ? std::string ("missing") : std::to_string (saved->second));
    }

    return differences;
}

/** The musician's session: Bierhalle chosen, the cellar turned down to 10 %. */
juce::MemoryBlock bierhalleWithLowCellar()
{
    processor::SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Bierhalle"));
    setPlainValue (played, schluerf::Parameters::cellar, 0.1f);
    return stateOf (played);
}

TEST (ProgramAndStateUnderStress, AChangeAfterChoosingASoundSurvivesEverySaveAndReopening)
{
    // The host chooses Bierhalle from its own thread, which hands the values to the host there;
    // the musician turns the cellar down at once; the host saves. Reopened twice, each time from the last save, with the host choosing
    // Bierhalle again after the restore: the cellar stays down in every save.
    const auto bierhalle = programNamed ("Bierhalle");
    const std::map<juce::String, float> lowCellar{ { schluerf::Parameters::cellar.id, 0.1f } };
    const int repetitions = variedtiming::repetitions (20);
    int reopenings = 0;

    for (int repetition = 0; repetition < repetitions; ++repetition)
    {
        SCOPED_TRACE (repetition);
        juce::MemoryBlock saved;
        {
            processor::SchluerforgelProcessor played;
            played.prepareToPlay (48000.0, 256);
            KeepingHost host (played);
            asAHost (repetition % 2 == 0 ? &played : nullptr,
                     [&]
                     {
                         host.takeThread();
                         host.choose (bierhalle);
                         variedtiming::pause();
                         host.set (schluerf::Parameters::cellar, 0.1f);
                         variedtiming::pause();
                         saved = host.save();
                     });
            ASSERT_EQ (differencesFrom (saved, bierhalle, true, lowCellar), "") << "when saved";
        }

        for (int reopening = 1; reopening <= 2; ++reopening)
        {
            processor::SchluerforgelProcessor reopened;
            reopened.prepareToPlay (48000.0, 256);
            KeepingHost host (reopened);
            asAHost ((repetition + reopening) % 2 == 0 ? &reopened : nullptr,
                     [&]
                     {
                         host.takeThread();
                         host.restore (saved);
                         variedtiming::pause();
                         host.choose (bierhalle);
                         variedtiming::pause();
                         saved = host.save();
                     });
            ASSERT_EQ (differencesFrom (saved, bierhalle, true, lowCellar), "") << "reopening " << reopening;
            ++reopenings;
        }
    }

    std::cout << "[          ] " << reopenings << " reopenings, no value lost" << std::endl;
}

TEST (ProgramAndStateUnderStress, AKnobTurnedWhileTheRestoredStateReachesTheBlocksStaysTurned)
{
    // The state restored while the audio thread plays; the host turns the pressure up just
    // before or after the first blocks after the restore. The turned knob is newer than the
    // restore and stays, in every save.
    const auto bierhalle = programNamed ("Bierhalle");
    const auto saved = bierhalleWithLowCellar();
    const std::map<juce::String, float> expected{ { schluerf::Parameters::cellar.id, 0.1f },
                                                  { schluerf::Parameters::pressure.id, 0.3f } };

    for (int repetition = 0; repetition < variedtiming::repetitions (20); ++repetition)
    {
        SCOPED_TRACE (repetition);
        processor::SchluerforgelProcessor reopened;
        reopened.prepareToPlay (48000.0, 256);
        KeepingHost host (reopened);
        juce::MemoryBlock first, second;
        asAHost (&reopened,
                 [&]
                 {
                     host.takeThread();
                     host.restore (saved);
                     variedtiming::pause();
                     host.set (schluerf::Parameters::pressure, 0.3f);
                     variedtiming::pause();
                     first = host.save();
                     variedtiming::pause();
                     second = host.save();
                 });
        ASSERT_EQ (differencesFrom (first, bierhalle, true, expected), "");
        ASSERT_EQ (differencesFrom (second, bierhalle, true, expected), "");
        ASSERT_EQ (differencesFrom (stateOf (reopened), bierhalle, true, expected), "");
    }
}

TEST (ProgramAndStateUnderStress, AProgramTheHostChoosesWhileBlocksPlayIsSavedWholeAndNothingOfTheRestore)
{
    // Restored, then another program chosen by the host while the audio thread plays, sometimes
    // before the first block after the restore: Knurrhahn entirely in every save, never mixed
    // with the restored sound.
    const auto knurrhahn = programNamed ("Knurrhahn");
    const auto saved = bierhalleWithLowCellar();

    for (int repetition = 0; repetition < variedtiming::repetitions (20); ++repetition)
    {
        SCOPED_TRACE (repetition);
        processor::SchluerforgelProcessor reopened;
        reopened.prepareToPlay (48000.0, 256);
        KeepingHost host (reopened);
        juce::MemoryBlock during, after;
        asAHost (&reopened,
                 [&]
                 {
                     host.takeThread();
                     host.restore (saved);
                     variedtiming::pause();
                     host.choose (knurrhahn);
                     during = host.save();
                     variedtiming::pause (3000);
                     after = host.save();
                 });
        ASSERT_EQ (differencesFrom (during, knurrhahn, false), "");
        ASSERT_EQ (differencesFrom (after, knurrhahn, false), "");
        ASSERT_EQ (differencesFrom (stateOf (reopened), knurrhahn, false), "");
    }
}

TEST (ProgramAndStateUnderStress, ASoundChosenInTheWindowWhileTheHostRestoresIsNeverMixedWithTheState)
{
    // The window chooses Knurrhahn on the message thread while the host restores the session on
    // its own and the audio thread plays: whichever comes last is the sound, whole, in every save;
    // a choice made after the restore returned always wins.
    const auto bierhalle = programNamed ("Bierhalle");
    const auto knurrhahn = programNamed ("Knurrhahn");
    const auto saved = bierhalleWithLowCellar();
    const std::map<juce::String, float> lowCellar{ { schluerf::Parameters::cellar.id, 0.1f } };
    const auto isWhole = [&] (const juce::MemoryBlock& block)
    {
        return differencesFrom (block, bierhalle, true, lowCellar).empty() ||
               differencesFrom (block, knurrhahn, false).empty();
    };

    for (int repetition = 0; repetition < variedtiming::repetitions (20); ++repetition)
    {
        SCOPED_TRACE (repetition);
        processor::SchluerforgelProcessor reopened;
        reopened.prepareToPlay (48000.0, 256);
        KeepingHost host (reopened);
        host.openWindow();
        std::atomic<bool> restored{ false };
        bool choseAfterRestore = false;
        juce::MemoryBlock first, last;
        asAHost (
            &reopened,
            [&]
            {
                host.takeThread();
                host.restore (saved);
                restored = true;
                first = host.save();
                variedtiming::pause (3000);
                last = host.save();
            },
            [&]
            {
                choseAfterRestore = restored.load();
                reopened.getSoundLibrary().chooseProgram (knurrhahn);
            });

        EXPECT_TRUE (isWhole (first)) << differencesFrom (first, bierhalle, true, lowCellar);
        EXPECT_TRUE (isWhole (last)) << differencesFrom (last, bierhalle, true, lowCellar);
        const auto now = stateOf (reopened);
        ASSERT_TRUE (isWhole (now)) << differencesFrom (now, bierhalle, true, lowCellar);
        if (choseAfterRestore)
            ASSERT_EQ (differencesFrom (now, knurrhahn, false), "");
    }
}
} // namespace
