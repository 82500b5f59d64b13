#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "processor/StateFormat.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <cstring>
#include <optional>

// The saved state as its parts compose it. A session saved years ago must open as it was saved:
// every released format of the saved state is kept here as a file, exactly as that release wrote
// it, and loaded by today's instrument. Each part's piece (the sound in use, the tuning, the MPE
// settings) comes back from a save, on top of every one of those sessions.

namespace
{
juce::File stateFixture (const char* name)
{
    return juce::File (SCHLUERFORGEL_STATE_FIXTURES).getChildFile (name);
}

juce::MemoryBlock stateOf (processor::SchluerforgelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL").state;
}

void restore (processor::SchluerforgelProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

float plainValue (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& parameter)
{
    return processor.getValueTreeState().getRawParameterValue (parameter.id)->load();
}

int programNamed (const char* name)
{
    return schluerf::FactorySounds::findProgram (name).value_or (-1);
}

/** The state of a program as the first format wrote it: the parameters, nothing on the root. */
juce::String firstFormatText (int program, std::optional<float> cellar = {})
{
    juce::XmlElement root ("SCHLUERFORGEL");
    for (const auto* parameter : schluerf::Parameters::all)
    {
        auto* child = root.createNewChildElement ("PARAM");
        child->setAttribute ("id", parameter->id);
        const auto value = parameter == &schluerf::Parameters::cellar && cellar
                               ? *cellar
                               : schluerf::FactorySounds::getProgramValue (program, *parameter);
        child->setAttribute ("value", static_cast<double> (value));
    }
    return root.toString (juce::XmlElement::TextFormat().singleLine());
}
} // namespace

TEST (StateVersion, ANewStateSaysItsVersionItsProgramAndWhetherItWasChanged)
{
    processor::SchluerforgelProcessor processor;
    auto xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("version"), juce::String (processor::StateFormat::currentVersion));
    EXPECT_EQ (xml->getStringAttribute ("program"), "0");
    EXPECT_EQ (xml->getStringAttribute ("changed"), "0");

    processor.setCurrentProgram (programNamed ("Hicksorgel"));
    auto* cellar = processor.getValueTreeState().getParameter ("cellar");
    cellar->setValueNotifyingHost (0.2f);

    xml = xmlOf (stateOf (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("program"), juce::String (programNamed ("Hicksorgel")));
    EXPECT_EQ (xml->getStringAttribute ("changed"), "1");
}

// Every released format, as its release saved it. The first (no version) is the factory sound
// Bierhalle as the release before programs were saved installed it; the second is Bierhalle with
// the cellar turned down to 10 % after choosing it.
TEST (StateVersion, EveryReleasedFormatLoadsAsItWasSaved)
{
    struct Case
    {
        const char* file;
        float cellar;
        bool changed;
    };
    const Case cases[] = {
        { "version-1.state", 0.55f, false },
        { "version-2.state", 0.1f, true },
    };

    const auto bierhalle = programNamed ("Bierhalle");
    ASSERT_GT (bierhalle, 0);

    for (const auto& [file, cellar, changed] : cases)
    {
        SCOPED_TRACE (file);
        juce::MemoryBlock block;
        ASSERT_TRUE (stateFixture (file).loadFileAsData (block)) << stateFixture (file).getFullPathName();

        processor::SchluerforgelProcessor processor;
        restore (processor, block);

        EXPECT_EQ (processor.getCurrentProgram(), bierhalle);
        EXPECT_EQ (processor.getSoundLibrary().isProgramChanged(), changed);
        for (const auto* parameter : schluerf::Parameters::all)
        {
            const auto expected = parameter == &schluerf::Parameters::cellar
                                      ? cellar
                                      : schluerf::FactorySounds::getProgramValue (bierhalle, *parameter);
            EXPECT_NEAR (plainValue (processor, *parameter), expected,
                         1.0e-5f * (parameter->range.end - parameter->range.start))
                << parameter->id;
        }

        // The host that remembers Bierhalle chooses it again: nothing moves.
        const auto before = stateOf (processor);
        processor.setCurrentProgram (bierhalle);
        EXPECT_EQ (stateOf (processor), before);
    }
}

// A state of the first format names no program. It stands for the program whose values it holds,
// else for the standard program, changed; in either case, choosing the program the instrument
// then holds changes no value.
TEST (StateVersion, AStateWithoutAProgramStandsForTheProgramWhoseValuesItHolds)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int program;
        bool changed;
    };
    const Case cases[] = {
        { "the defaults", firstFormatText (0), 0, false },
        { "Maßkrug's values", firstFormatText (programNamed ("Maßkrug")), programNamed ("Maßkrug"), false },
        { "Bierhalle with the cellar at 10 %", firstFormatText (programNamed ("Bierhalle"), 0.1f), 0, true },
    };

    for (const auto& [what, text, program, changed] : cases)
    {
        SCOPED_TRACE (what);
        processor::SchluerforgelProcessor processor;
        processor.setCurrentProgram (programNamed ("Kellerbrummen"));
        restore (processor, processor::StateBlock::withText (text));
        const auto restored = stateOf (processor);

        EXPECT_EQ (processor.getCurrentProgram(), program);
        EXPECT_EQ (processor.getSoundLibrary().isProgramChanged(), changed);

        processor.setCurrentProgram (program);
        EXPECT_EQ (stateOf (processor), restored);
    }
}

TEST (StateVersion, AProgramThatIsNoPlainIndexOfAProgramSelectsNone)
{
    const auto numPrograms = schluerf::FactorySounds::getNumPrograms();
    const juce::String programs[] = { "-1",
                                      juce::String (numPrograms),
                                      juce::String (numPrograms + 1),
                                      "1000000000",
                                      "99999999999999999999",
                                      "4294967297",
                                      "NaN",
                                      "nan",
                                      "inf",
                                      "1e3",
                                      "3.0",
                                      " 3",
                                      "3 ",
                                      "+3",
                                      "0x3",
                                      "drei",
                                      "" };

    for (const auto& program : programs)
    {
        SCOPED_TRACE (program);
        // Knurrhahn's values with the cellar moved: no program holds them.
        auto xml = juce::parseXML (firstFormatText (programNamed ("Knurrhahn"), 0.33f));
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("version", 2);
        xml->setAttribute ("program", program);
        xml->setAttribute ("changed", 1);

        processor::SchluerforgelProcessor processor;
        processor.setCurrentProgram (programNamed ("Sektperlen"));
        restore (processor, processor::StateBlock::write (*xml));

        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_TRUE (processor.getSoundLibrary().isProgramChanged());
        EXPECT_NEAR (plainValue (processor, schluerf::Parameters::cellar), 0.33f, 1.0e-6f);
        EXPECT_EQ (plainValue (processor, schluerf::Parameters::type),
                   schluerf::FactorySounds::getProgramValue (programNamed ("Knurrhahn"), schluerf::Parameters::type));
    }
}

TEST (StateVersion, AStateOfALaterVersionPlaysWhatThisOneKnowsAndLeavesTheRestOut)
{
    // What this release does not read (an attribute of the root, an element of its own) never
    // becomes one of the framework's names: a state from outside could bring thousands of them.
    // The parameters' children it knows are kept, a parameter it does not know among them.
    const auto knurrhahn = programNamed ("Knurrhahn");
    auto xml = juce::parseXML (firstFormatText (knurrhahn));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("version", 7);
    xml->setAttribute ("program", knurrhahn);
    xml->setAttribute ("changed", 0);
    xml->setAttribute ("tuning", "Werckmeister III");
    xml->createNewChildElement ("SCALE")->setAttribute ("steps", 12);
    auto* later = xml->createNewChildElement ("PARAM");
    later->setAttribute ("id", "laterKnob");
    later->setAttribute ("value", 0.75);
    later->setAttribute ("curve", "log");

    processor::SchluerforgelProcessor processor;
    restore (processor, processor::StateBlock::write (*xml));
    EXPECT_EQ (processor.getCurrentProgram(), knurrhahn);
    EXPECT_FALSE (processor.getSoundLibrary().isProgramChanged());

    const auto saved = xmlOf (stateOf (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("version"), juce::String (processor::StateFormat::currentVersion));
    EXPECT_FALSE (saved->hasAttribute ("tuning"));
    EXPECT_EQ (saved->getChildByName ("SCALE"), nullptr);
    const auto* laterSaved = saved->getChildByAttribute ("id", "laterKnob");
    ASSERT_NE (laterSaved, nullptr);
    EXPECT_EQ (laterSaved->getDoubleAttribute ("value"), 0.75);
    EXPECT_FALSE (laterSaved->hasAttribute ("curve"));
    EXPECT_EQ (saved->getNumChildElements(), static_cast<int> (schluerf::Parameters::all.size()) + 1);
}

// Every released session, opened and then given each piece a state keeps besides the values (the
// MPE settings, a tuning, one of the musician's own sounds, all of them at once), saved and
// reopened by another instrument: each piece comes back, and that instrument saves the same
// state again.
TEST (StateCodec, EveryPieceComesBackOnTopOfEveryReleasedSession)
{
    const auto scratch = testsupport::makeScratchFolder ("state-codec");
    ASSERT_NE (scratch, juce::File()) << std::strerror (errno);
    const testsupport::ScopedDataHome dataHome (scratch);

    const juce::File tunings (SCHLUERFORGEL_TUNINGS);
    const auto meantone = tunings.getChildFile ("meantone-quarter-comma.scl").loadFileAsString();
    const auto a440 = tunings.getChildFile ("a440.kbm").loadFileAsString();
    ASSERT_TRUE (meantone.isNotEmpty() && a440.isNotEmpty());

    struct Pieces
    {
        const char* what;
        bool mpe, tuning, ownSound;
    };
    const Pieces piecesToAdd[] = {
        { "nothing", false, false, false },  { "the MPE settings", true, false, false },
        { "a tuning", false, true, false },  { "an own sound", false, false, true },
        { "all of them", true, true, true },
    };

    for (const auto* fixture : { "version-1.state", "version-2.state" })
    {
        for (const auto& pieces : piecesToAdd)
        {
            SCOPED_TRACE (juce::String (fixture) + " with " + pieces.what);
            juce::MemoryBlock block;
            ASSERT_TRUE (stateFixture (fixture).loadFileAsData (block));

            processor::SchluerforgelProcessor played;
            restore (played, block);
            if (pieces.mpe)
            {
                played.getMpeSettings().setMode (processor::MpeInput::Mode::on);
                played.getMpeSettings().setBendRanges (24, 7);
            }
            if (pieces.tuning)
                ASSERT_TRUE (played.getTuningState().setTuning (meantone, a440).wasOk());
            if (pieces.ownSound)
            {
                played.getValueTreeState().getParameter (schluerf::Parameters::fizz.id)->setValueNotifyingHost (0.9f);
                ASSERT_TRUE (
                    played.getSoundLibrary().saveOwnSound (juce::String::fromUTF8 ("Kellerbräu"), true).wasOk());
                // Turned after saving: the sound comes back changed.
                played.getValueTreeState().getParameter (schluerf::Parameters::throat.id)->setValueNotifyingHost (0.1f);
            }
            const auto saved = stateOf (played);

            processor::SchluerforgelProcessor reopened;
            restore (reopened, saved);

            for (const auto* parameter : schluerf::Parameters::all)
                EXPECT_EQ (plainValue (reopened, *parameter), plainValue (played, *parameter)) << parameter->id;

            auto& sounds = reopened.getSoundLibrary();
            EXPECT_EQ (reopened.getCurrentProgram(), played.getCurrentProgram());
            EXPECT_EQ (sounds.isProgramChanged(), played.getSoundLibrary().isProgramChanged());
            EXPECT_EQ (sounds.isOwnSound(), pieces.ownSound);
            EXPECT_EQ (sounds.getSoundName(), played.getSoundLibrary().getSoundName());
            EXPECT_EQ (sounds.isSoundChanged(), played.getSoundLibrary().isSoundChanged());

            auto& mpe = reopened.getMpeSettings();
            EXPECT_EQ (mpe.getMode(),
                       pieces.mpe ? processor::MpeInput::Mode::on : processor::MpeInput::Mode::automatic);
            EXPECT_EQ (mpe.getPerNoteBendRange(), pieces.mpe ? 24 : schluerf::Midi::defaultPerNoteBendRange);
            EXPECT_EQ (mpe.getMasterBendRange(), pieces.mpe ? 7 : schluerf::Midi::defaultMasterBendRange);

            auto& tuning = reopened.getTuningState();
            EXPECT_EQ (tuning.getScaleText(), pieces.tuning ? meantone : juce::String());
            EXPECT_EQ (tuning.getMappingText(), pieces.tuning ? a440 : juce::String());
            EXPECT_EQ (tuning.getTuningName(), played.getTuningState().getTuningName());
            EXPECT_TRUE (tuning.getTuning() == played.getTuningState().getTuning());
            EXPECT_EQ (tuning.getTuning().isEqualTemperament(), ! pieces.tuning);

            // Nothing is lost or added on the way: the reopened session saves what it was given.
            EXPECT_EQ (stateOf (reopened), saved);
        }
    }
    scratch.deleteRecursively();
}

TEST (StateCodec, AValueThatIsNoPlainNumberGivesTheDefaultInASessionAndInAnOwnSound)
{
    // The same reading whichever door the value comes through: a session's state, or the
    // values an own sound's file gives.
    const struct
    {
        const char* text;
        std::optional<float> cellar; // none: the default
    } cases[] = {
        { "0.5", 0.5f }, { " 0.25 ", 0.25f }, { "+0.75", 0.75f }, { "5e-1", 0.5f },   { "7", 1.0f }, { "-3", 0.0f },
        { "", {} },      { "1,5", {} },       { "0x10", {} },     { "\xd9\xa1", {} }, { "nan", {} }, { "-inf", {} },
        { "inf", {} },   { "1e999", {} },     { "0.5x", {} },     { "- 1", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto expected = c.cellar.value_or (schluerf::Parameters::cellar.defaultValue);

        juce::XmlElement state ("SCHLUERFORGEL");
        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", schluerf::Parameters::cellar.id);
        child->setAttribute ("value", juce::String::fromUTF8 (c.text));

        processor::SchluerforgelProcessor processor;
        processor.getValueTreeState().getParameter (schluerf::Parameters::cellar.id)->setValueNotifyingHost (0.9f);
        restore (processor, processor::StateBlock::write (state));
        EXPECT_FLOAT_EQ (plainValue (processor, schluerf::Parameters::cellar), expected);

        const auto values = processor::StateCodec::valuesOf (state);
        const auto index =
            static_cast<std::size_t> (std::find (schluerf::Parameters::all.begin(), schluerf::Parameters::all.end(),
                                                 &schluerf::Parameters::cellar) -
                                      schluerf::Parameters::all.begin());
        EXPECT_FLOAT_EQ (values[index], expected);
    }
}

TEST (StateCodec, ABendRangeBeyondTheLimitGivesTheDefaultHoweverManyDigitsItHas)
{
    const struct
    {
        const char* text;
        int perNote;
    } cases[] = {
        { "24", 24 },         { "96", 96 },        { "97", 48 }, { "4294967297", 48 },
        { "4294967344", 48 }, { "000000024", 24 }, { "-1", 48 }, { "", 48 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL><MPE mode=\"on\" "
                                        "perNoteBendRange=\"") +
                          c.text + "\" masterBendRange=\"2\"/></SCHLUERFORGEL>";
        processor::SchluerforgelProcessor processor;
        restore (processor, processor::StateBlock::withText (text));
        const auto saved = xmlOf (stateOf (processor));
        ASSERT_NE (saved, nullptr);
        const auto* mpe = saved->getChildByName ("MPE");
        ASSERT_NE (mpe, nullptr);
        EXPECT_EQ (mpe->getIntAttribute ("perNoteBendRange"), c.perNote);
    }
}
