// The sound in use: a factory sound chosen in the window, or one of the musician's own sounds,
// saved, loaded, renamed and deleted, with its name and its changed mark kept in the saved state.
#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace
{
/** A processor whose own sounds live in a folder of this test's own, through XDG_DATA_HOME. */
class SoundChoice : public ::testing::Test
{
protected:
    // The order matters: the data home is redirected before the processor is built, so the
    // processor never starts out with the user's real sound folder. Each test gets a fresh folder
    // and a fresh processor.
    void SetUp() override
    {
        scratch = testsupport::makeScratchFolder ("sounds");
        // A fatal failure here makes GoogleTest skip the test's body, so no test runs against a
        // null processor. errno is read straight after the attempt, to say why the folder could
        // not be made.
        ASSERT_NE (scratch, juce::File()) << std::strerror (errno);
        dataHome.emplace (scratch);
        processor = std::make_unique<processor::SchluerforgelProcessor>();
    }

    // Undone in reverse: the processor goes while the redirected data home still stands, then the
    // redirection, then the folder itself. GoogleTest calls this after a failed SetUp too, where
    // the first two resets find nothing to release.
    void TearDown() override
    {
        processor.reset();
        dataHome.reset();
        scratch.deleteRecursively();
    }

    // Spells out the path by hand instead of asking the library, so the tests also pin down where
    // a sound lies: "Erster" is schluerforgel/sounds/Erster.state below the scratch folder. It
    // only forms the path; the file need not exist.
    juce::File soundFile (const juce::String& name) const
    {
        return scratch.getChildFile ("schluerforgel/sounds").getChildFile (name + ".state");
    }

    // The parameter tree's raw value is the plain one, such as 5.0 for length, not the host's 0 to
    // 1. An id the tree does not know would give a null pointer here, so pass only parameters the
    // processor has.
    float value (const schluerf::Parameters::Info& parameter) const
    {
        return processor->getValueTreeState().getRawParameterValue (parameter.id)->load();
    }

    // Hosts speak in 0 to 1, so the plain value is converted first and the listeners are told as
    // for a change by hand. The way there and back can cost the last bits of a float, which is why
    // values set here are compared with a tolerance. No gesture is begun or ended.
    void setValue (const schluerf::Parameters::Info& parameter, float plain)
    {
        auto* host = processor->getValueTreeState().getParameter (parameter.id);
        host->setValueNotifyingHost (host->convertTo0to1 (plain));
    }

    juce::File scratch;
    // Optional, because the redirection can only be made once the scratch folder is there, and has
    // to end at a chosen moment in TearDown.
    std::optional<testsupport::ScopedDataHome> dataHome;
    std::unique_ptr<processor::SchluerforgelProcessor> processor;
};

/** Gestures as the host hears them: b begin, e end, per parameter index. */
struct Gestures final : juce::AudioProcessorListener
{
    // The first two callbacks are pure virtual in JUCE and must be there; they stay empty because
    // only the gestures are counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

    // Reading an index that was never heard inserts a 0, so a parameter without a gesture shows up
    // as 0 against the expected 1.
    std::map<int, int> begun, ended;
};
} // namespace

TEST_F (SoundChoice, ASavedSoundIsAFileWithItsValuesAndComesBackAsOneGesture)
{
    // The umlaut takes the name through the file system and back, so the file name and the shown
    // name must both keep their UTF-8.
    const auto name = juce::String::fromUTF8 ("Mein Rülpser");
    setValue (schluerf::Parameters::pressure, 0.9f);
    setValue (schluerf::Parameters::length, 5.0f);
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound (name, false).wasOk());

    ASSERT_TRUE (soundFile (name).existsAsFile());
    const auto text = soundFile (name).loadFileAsString();
    EXPECT_TRUE (text.contains ("version=\"2\"")) << text;
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), name);
    EXPECT_TRUE (processor->getSoundLibrary().isOwnSound());
    EXPECT_FALSE (processor->getSoundLibrary().isSoundChanged());

    // A knob turned: the mark. Another sound chosen, then this one loaded again: its values, as
    // one change of every parameter.
    setValue (schluerf::Parameters::pressure, 0.2f);
    EXPECT_TRUE (processor->getSoundLibrary().isSoundChanged());
    // Choosing a factory sound drops the own sound's name, so the load below has to bring back
    // name, values and a cleared mark together.
    processor->getSoundLibrary().chooseProgram (3);
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), processor::SoundLibrary::getProgramName (3));
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());

    // Listens only during the load, so the gestures of the program choice above are not counted.
    // The listener lives on the stack and has to be removed before it goes out of scope.
    Gestures gestures;
    processor->addListener (&gestures);
    ASSERT_TRUE (processor->getSoundLibrary().loadOwnSound (name).wasOk());
    processor->removeListener (&gestures);

    EXPECT_NEAR (value (schluerf::Parameters::pressure), 0.9f, 1.0e-5f);
    EXPECT_NEAR (value (schluerf::Parameters::length), 5.0f, 1.0e-4f);
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), name);
    EXPECT_FALSE (processor->getSoundLibrary().isSoundChanged());
    // Every parameter must have exactly one begin and one end, also those whose value did not
    // move. The host's parameter index is used to look into Parameters::all, so the test holds the
    // processor to the same order as that table.
    for (int i = 0; i < static_cast<int> (schluerf::Parameters::all.size()); ++i)
    {
        EXPECT_EQ (gestures.begun[i], 1) << schluerf::Parameters::all[static_cast<std::size_t> (i)]->id;
        EXPECT_EQ (gestures.ended[i], 1) << schluerf::Parameters::all[static_cast<std::size_t> (i)]->id;
    }
}

TEST_F (SoundChoice, AFactorySoundChosenInTheWindowAppliesEvenWhenItIsTheCurrentProgram)
{
    // A new processor stands at program 0; the test means nothing if that changes, hence the
    // assertion.
    ASSERT_EQ (processor->getCurrentProgram(), 0);
    setValue (schluerf::Parameters::pressure, 0.05f);
    ASSERT_TRUE (processor->getSoundLibrary().isSoundChanged());

    // Choosing 0 while 0 is current must still apply the sound: if the choice were skipped as no
    // change, pressure would stay at 0.05 and the mark would stay set.
    processor->getSoundLibrary().chooseProgram (0);
    EXPECT_EQ (value (schluerf::Parameters::pressure), schluerf::Parameters::pressure.defaultValue);
    EXPECT_FALSE (processor->getSoundLibrary().isSoundChanged());
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), "Standard");
}

TEST_F (SoundChoice, TheSessionKeepsTheOwnSoundsNameAndValues)
{
    const auto name = juce::String::fromUTF8 ("Kellergeist");
    setValue (schluerf::Parameters::fizz, 0.77f);
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound (name, false).wasOk());
    // From here the sound in use differs from its file: fizz 0.77 is in both, vowel 0.1 only in
    // the processor. The session must therefore carry the values themselves and not just the
    // sound's name.
    setValue (schluerf::Parameters::vowel, 0.1f); // changed after saving

    juce::MemoryBlock session;
    processor->getStateInformation (session);

    // A second processor stands for the reopened project. It must show the name and the changed
    // mark together, since the vowel still departs from the saved sound.
    processor::SchluerforgelProcessor reopened;
    reopened.setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    EXPECT_EQ (reopened.getSoundLibrary().getSoundName(), name);
    EXPECT_TRUE (reopened.getSoundLibrary().isOwnSound());
    EXPECT_TRUE (reopened.getSoundLibrary().isSoundChanged());
    EXPECT_NEAR (reopened.getValueTreeState().getRawParameterValue (schluerf::Parameters::fizz.id)->load(), 0.77f,
                 1.0e-5f);
    EXPECT_NEAR (reopened.getValueTreeState().getRawParameterValue (schluerf::Parameters::vowel.id)->load(), 0.1f,
                 1.0e-5f);
}

TEST_F (SoundChoice, SavingRenamingAndDeletingFollowTheFolder)
{
    const auto first = juce::String::fromUTF8 ("Erster");
    const auto second = juce::String::fromUTF8 ("Zweiter");
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound (first, false).wasOk());
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound (second, false).wasOk());

    // A clash is refused unless asked to overwrite.
    EXPECT_TRUE (processor->getSoundLibrary().saveOwnSound (first, false).failed());
    // Saving also makes the saved sound the current one, so after this line "Erster" is in use
    // again and no longer "Zweiter". That is why the rename below moves the shown name as well.
    EXPECT_TRUE (processor->getSoundLibrary().saveOwnSound (first, true).wasOk());

    ASSERT_TRUE (
        processor->getSoundLibrary().renameOwnSound (first, juce::String::fromUTF8 ("Dritter"), false).wasOk());
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), juce::String::fromUTF8 ("Dritter"));
    EXPECT_FALSE (soundFile (first).exists());
    EXPECT_TRUE (soundFile (juce::String::fromUTF8 ("Dritter")).existsAsFile());
    // Renaming onto a sound that exists is refused like saving over one, and "Dritter" must
    // survive the refusal, since it is deleted next.
    EXPECT_TRUE (
        processor->getSoundLibrary().renameOwnSound (juce::String::fromUTF8 ("Dritter"), second, false).failed());

    // This deletes the sound in use, so the processor must stop calling it an own sound.
    ASSERT_TRUE (processor->getSoundLibrary().deleteOwnSound (juce::String::fromUTF8 ("Dritter")).wasOk());
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
    EXPECT_FALSE (soundFile (juce::String::fromUTF8 ("Dritter")).exists());

    // "Erster" was renamed and "Dritter" deleted, so the folder holds "Zweiter" alone; a leftover
    // of either step would show here.
    juce::StringArray names;
    for (const auto& entry : processor->getSoundLibrary().getOwnSounds().list())
        names.add (entry.name);
    EXPECT_EQ (names, juce::StringArray (second));
}

TEST_F (SoundChoice, ASoundThatTurnedBadLeavesTheSoundAsItWasAndSaysWhy)
{
    const auto name = juce::String::fromUTF8 ("Gleich kaputt");
    setValue (schluerf::Parameters::pressure, 0.33f);
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound (name, false).wasOk());
    // Leaves the saved sound for program 2, so a failed load that still changed something would
    // show in the name or in the pressure.
    processor->getSoundLibrary().chooseProgram (2);
    const auto before = value (schluerf::Parameters::pressure);

    const struct
    {
        const char* description;
        std::function<void (const juce::File&)> spoil;
    } cases[] = {
        { "garbage", [] (const juce::File& f) { f.replaceWithText ("kein Klang"); } },
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "another plug-in's state",
          [] (const juce::File& f)
          {
              // The block is well formed and its XML parses; only the root's name is foreign.
              juce::XmlElement other ("OTHERPLUGIN");
              const auto block = processor::StateBlock::write (other);
              f.replaceWithData (block.getData(), block.getSize());
          } },
        { "gone", [] (const juce::File& f) { f.deleteFile(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        c.spoil (soundFile (name));
        const auto loaded = processor->getSoundLibrary().loadOwnSound (name);
        EXPECT_TRUE (loaded.failed());
        EXPECT_TRUE (loaded.getErrorMessage().isNotEmpty());
        // Compared exactly, because a failed load must not write the parameter at all.
        EXPECT_EQ (value (schluerf::Parameters::pressure), before);
        EXPECT_EQ (processor->getSoundLibrary().getSoundName(), processor::SoundLibrary::getProgramName (2));
    }
}

TEST_F (SoundChoice, ASoundIsSavedOnlyWhenItsFileWillLoadAndSaysWhyNot)
{
    // A scale's comments full of quotes, which the sound's file writes six bytes each: below the
    // file's limit the sound is saved and loads, listed as usable; above it nothing is written,
    // and the reason names the limit.
    const auto scaleWithQuotes = [] (std::size_t quotes)
    {
        juce::String text ("Anf\xc3\xbchrungen\n");
        const juce::String line = "! " + juce::String::repeatedString ("\"", 2000) + "\n";
        for (std::size_t written = 0; written < quotes; written += 2000)
            text << line;
        // In the Scala format, lines beginning with "!" are comments, so what remains is a
        // description, a count of one note and that note, the octave 2/1. The quotes add size
        // without changing the scale.
        return text + "1\n2/1\n";
    };
    const struct
    {
        const char* name;
        // At six bytes a quote, 160000 quotes take 960000 bytes, below the 1048576 of 1024 KiB;
        // 200000 take 1200000 and go beyond it.
        std::size_t quotes;
        bool saved;
    } cases[] = {
        { "Knapp darunter", 160000, true },
        { "Zu viele Zeichen", 200000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The tuning itself accepts both sizes; the limit comes into play only when the sound is
        // saved.
        ASSERT_TRUE (processor->getTuningState().setTuning (scaleWithQuotes (c.quotes), {}).wasOk());
        const auto saved = processor->getSoundLibrary().saveOwnSound (c.name, false);
        EXPECT_EQ (saved.wasOk(), c.saved) << saved.getErrorMessage();
        EXPECT_EQ (soundFile (c.name).existsAsFile(), c.saved);
        if (! c.saved)
        {
            EXPECT_TRUE (saved.getErrorMessage().contains (juce::String::fromUTF8 ("zu groß")))
                << saved.getErrorMessage();
            EXPECT_TRUE (saved.getErrorMessage().contains ("1024 KiB")) << saved.getErrorMessage();
            continue;
        }

        // Makes sure the case really comes near the limit: had the quotes been written as one byte
        // each, the file would hold little more than 160000 bytes and the test would prove nothing
        // about the limit.
        EXPECT_GT (soundFile (c.name).getSize(), processor::OwnSounds::maxFileBytes * 3 / 4);
        for (const auto& entry : processor->getSoundLibrary().getOwnSounds().list())
            if (entry.name == c.name)
                EXPECT_TRUE (entry.usable) << entry.problem;
        EXPECT_TRUE (processor->getSoundLibrary().loadOwnSound (c.name).wasOk());
    }
}

TEST_F (SoundChoice, AFolderBeyondTheListingLimitIsListedThatFarAndTheRestCounted)
{
    setValue (schluerf::Parameters::pressure, 0.4f);
    ASSERT_TRUE (processor->getSoundLibrary().saveOwnSound ("Klang 0000", false).wasOk());
    const auto original = soundFile ("Klang 0000");
    const auto total = processor::OwnSounds::maxListed + 5;
    for (std::size_t i = 1; i < total; ++i)
    {
        // Padded to four digits so that the order by name is the order by number, which lets the
        // checks below use an entry's index as its number.
        const auto name = "Klang " + juce::String (i).paddedLeft ('0', 4);
        // Hard links give each name a file without writing the same content again. They all share
        // one file's data, which matters for the spoiling below.
        ASSERT_EQ (::link (original.getFullPathName().toRawUTF8(), soundFile (name).getFullPathName().toRawUTF8()), 0);
    }
    // JUCE writes the text to a temporary file and moves it into place, so only this name gets the
    // new content. Writing into the linked file would spoil all the others with it.
    ASSERT_TRUE (soundFile ("Klang 0003").replaceWithText ("kein Klang"));

    auto& ownSounds = processor->getSoundLibrary().getOwnSounds();
    // The order of the cases matters, since they ask the same object in turn: first nothing has
    // been looked at, then every file is read, then the findings of that reading must still be
    // known.
    const struct
    {
        processor::OwnSounds::Checking checking;
        bool checked;
    } cases[] = { { processor::OwnSounds::Checking::known, false },
                  { processor::OwnSounds::Checking::everyFile, true },
                  { processor::OwnSounds::Checking::known, true } }; // what the look before found, kept

    for (const auto& c : cases)
    {
        std::size_t notListed = 0;
        const auto entries = ownSounds.list (c.checking, &notListed);
        ASSERT_EQ (entries.size(), processor::OwnSounds::maxListed);
        EXPECT_EQ (notListed, total - processor::OwnSounds::maxListed);
        EXPECT_EQ (entries.front().name, "Klang 0000");
        EXPECT_EQ (entries.back().name,
                   "Klang " + juce::String (processor::OwnSounds::maxListed - 1).paddedLeft ('0', 4));
        EXPECT_EQ (entries[3].checked, c.checked);
        // A file not yet looked at counts as usable; only a look can prove otherwise. So "Klang
        // 0003" is listed as usable and unchecked first, then as checked and unusable.
        EXPECT_EQ (entries[3].usable, ! c.checked);
        EXPECT_EQ (entries[4].usable, true);
    }

    // A file that changes is looked at again.
    ASSERT_TRUE (soundFile ("Klang 0003").deleteFile());
    ASSERT_TRUE (original.copyFileTo (soundFile ("Klang 0003")));
    // The file under this name is a new one, so the earlier verdict no longer holds and the entry
    // is back to unchecked.
    EXPECT_FALSE (ownSounds.list (processor::OwnSounds::Checking::known)[3].checked);
    // The callback answers false throughout, and the pass gets as far as the one file still
    // unchecked. The others keep their verdict from the full listing above.
    ownSounds.checkUnchecked ([] { return false; });
    const auto looked = ownSounds.list (processor::OwnSounds::Checking::known);
    EXPECT_TRUE (std::all_of (looked.begin(), looked.end(), [] (const auto& e) { return e.checked && e.usable; }));
}
