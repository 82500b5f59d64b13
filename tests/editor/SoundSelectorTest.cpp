// The sound selector in the window's header: the name of the sound in use with its changed mark,
// the arrows that step through the sounds, and the menu of factory sounds and the musician's own,
// which saves, renames and deletes them. Every test keeps its own sounds in a scratch folder of
// its own, through XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/SoundSelector.h"
#include "instrument/FactorySounds.h"
#include "processor/OwnSounds.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace
{
/** One entry of a menu, as the musician sees it. */
struct MenuEntry
{
    juce::String text;
    int itemId;
    bool separator, header, enabled, ticked;
};

// Walks the top level of the menu and copies what it needs, so the result stays valid after the
// menu is gone. Callers pass in a temporary menu and rely on this.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    juce::PopupMenu::MenuItemIterator iterator (menu);

    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    while (iterator.next())
    {
        const auto& item = iterator.getItem();
        entries.push_back (
            { item.text, item.itemID, item.isSeparator, item.isSectionHeader, item.isEnabled, item.isTicked });
    }

    return entries;
}

/** The entry with this text; nullptr when there is none. */
const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& text)
{
    // Returns the first match when a text occurs twice. The pointer leads into the caller's
    // vector, so the vector must be kept in a variable if the entry is to be read later. With a
    // temporary list the tests do no more than compare the result with nullptr.
    for (const auto& entry : entries)
        if (entry.text == text)
            return &entry;

    return nullptr;
}

/** The real editor of a real processor whose own sounds live in a scratch folder. */
struct SoundSelectorTest : ::testing::Test
{
    // Builds things in the order they depend on each other: scratch folder, environment variable,
    // processor, editor, and then the selector found inside the editor. Each assertion leaves
    // SetUp at once, and GoogleTest then skips the test body but still runs TearDown.
    void SetUp() override
    {
        scratch = testsupport::makeScratchFolder ("selector");
        ASSERT_NE (scratch, juce::File()) << "cannot create a scratch folder: " << std::strerror (errno);

        // The processor finds its folder of own sounds when it is made: the variable comes first.
        dataHome.emplace (scratch);

        processor = std::make_unique<processor::SchluerforgelProcessor>();
        editor = std::make_unique<editor::SchluerforgelEditor> (*processor);

        // Checked before a test writes, renames or deletes a sound, so that a folder outside the
        // scratch folder stops the test instead of being changed.
        folder = processor->getSoundLibrary().getOwnSounds().getFolder();
        ASSERT_TRUE (folder.isAChildOf (scratch))
            << "the own sounds must stay in the scratch folder, not in " << folder.getFullPathName();

        // Looks at the direct children of the content only, which also pins down where the
        // selector sits in the component tree.
        for (auto* child : Access::content (*editor).getChildren())
            if (auto* found = dynamic_cast<editor::SoundSelector*> (child))
                selectorFound = found;

        ASSERT_NE (selectorFound, nullptr) << "the sound selector sits on the window's surface";
    }

    void TearDown() override
    {
        // The editor goes first because it refers to the processor. Messages still waiting are
        // handled next, while the variable still points to the scratch folder, and only then is
        // the variable given up.
        editor.reset();
        processor.reset();
        dispatchPendingMessages();

        dataHome.reset();

        if (scratch != juce::File())
            scratch.deleteRecursively();
    }

    // Holds from the end of SetUp until TearDown destroys the editor that owns the selector.
    editor::SoundSelector& selector() { return *selectorFound; }

    // Reads the parameter's plain value, in its own range and not in the host's 0 to 1.
    float value (const schluerf::Parameters::Info& parameter) const
    {
        return processor->getValueTreeState().getRawParameterValue (parameter.id)->load();
    }

    /** Turns a parameter as the host or a knob does. */
    void setValue (const schluerf::Parameters::Info& parameter, float plain)
    {
        // The host's side of a parameter works from 0 to 1, so the plain value is converted first.
        // Setting it this way also notifies listeners, which the changed mark and the knobs depend
        // on.
        auto* host = processor->getValueTreeState().getParameter (parameter.id);
        host->setValueNotifyingHost (host->convertTo0to1 (plain));
    }

    // The path a sound of this name has in the folder; the file need not exist. Tests use it to
    // look for files and to put some there behind the program's back.
    juce::File soundFile (const juce::String& name) const { return folder.getChildFile (name + ".state"); }

    // The result of the loading is not looked at: a file that can't be read gives an empty block.
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** The state a sound's file holds, read as the instrument reads it; null when it holds none. */
    std::unique_ptr<juce::XmlElement> stateIn (const juce::File& file) const
    {
        // The sound is looked up by the file's name in the library's own folder, so the file has
        // to be one from there. The block is then decoded against the type name of the processor's
        // state tree.
        juce::MemoryBlock block;
        if (processor->getSoundLibrary().getOwnSounds().read (file.getFileNameWithoutExtension(), block).failed())
            return nullptr;
        return processor::StateBlock::read (block.getData(), block.getSize(),
                                            processor->getValueTreeState().state.getType().toString())
            .state;
    }

    /** A parameter's value in a sound's file; not a number when the file holds none. */
    double savedValue (const juce::File& file, const schluerf::Parameters::Info& parameter) const
    {
        // Not a number covers three cases: no readable state, no entry for the parameter, or an
        // entry without a value. A comparison with it is false, so EXPECT_NEAR fails in each of
        // them.
        const auto state = stateIn (file);
        const auto* child = state != nullptr ? state->getChildByAttribute ("id", parameter.id) : nullptr;
        return child != nullptr ? child->getDoubleAttribute ("value", std::nan ("")) : std::nan ("");
    }

    /** The menu's entry for a text; fails the test when there is none. */
    MenuEntry entryFor (const juce::String& text)
    {
        // Makes a new menu on each call, so the ticks and entries are those of this moment. The
        // entry is returned as a copy because the list ends with the function.
        const auto entries = entriesOf (selector().createMenu());

        if (const auto* entry = findEntry (entries, text))
            return *entry;

        // ADD_FAILURE marks the test as failed but doesn't stop it, so something must be returned.
        // The blank entry carries id 0, which JUCE uses for a menu closed without a choice.
        ADD_FAILURE() << "the menu has no entry " << text;
        return { {}, 0, false, false, false, false };
    }

    // The folder and the variable are declared before the processor, and the processor before the
    // editor, so even the automatic destruction in reverse order keeps to what TearDown does by
    // hand.
    juce::File scratch;
    // Optional because it takes effect when it is constructed, which must wait until the scratch
    // folder exists.
    std::optional<testsupport::ScopedDataHome> dataHome;
    std::unique_ptr<processor::SchluerforgelProcessor> processor;
    std::unique_ptr<editor::SchluerforgelEditor> editor;
    juce::File folder;
    // Borrowed from the editor, which owns the component.
    editor::SoundSelector* selectorFound = nullptr;
};

const juce::String standardName = schluerf::FactorySounds::standardName;
const juce::String bierhalle = utf8 ("Bierhalle");
const juce::String meinRuelpser = utf8 ("Mein Rülpser");
const juce::String deinRuelpser = utf8 ("Dein Rülpser");

//==============================================================================
TEST_F (SoundSelectorTest, TheSelectorSitsAboveTheTuningAndNamesTheStandardSound)
{
    // The selector ends at y 10 + 28 = 38 and the tuning button checked at the end starts at 42,
    // with the same left edge and width, so the two stand in one column with four pixels between
    // them.
    EXPECT_EQ (selector().getBounds(), juce::Rectangle<int> (360, 10, 140, 28));
    EXPECT_TRUE (selector().isVisible());
    EXPECT_EQ (&selector().getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_EQ (selector().getShownText(), standardName);

    // The arrows left and right, the name between them, all inside the selector's place.
    auto& previous = selector().getPreviousButton();
    auto& name = selector().getNameButton();
    auto& next = selector().getNextButton();
    // With whole pixels, less than x + 1 means at most x: the segments may touch but not overlap.
    EXPECT_LT (previous.getRight(), name.getX() + 1);
    EXPECT_LT (name.getRight(), next.getX() + 1);
    EXPECT_GT (name.getWidth(), previous.getWidth());

    for (auto* segment : { &previous, &name, &next })
    {
        EXPECT_TRUE (selector().getLocalBounds().contains (segment->getBounds())) << segment->getBounds().toString();
        EXPECT_TRUE (segment->getWantsKeyboardFocus());
        EXPECT_TRUE (segment->isVisible());
    }

    // Only the order counts here, not the numbers, so Tab goes from left to right.
    EXPECT_LT (previous.getExplicitFocusOrder(), name.getExplicitFocusOrder());
    EXPECT_LT (name.getExplicitFocusOrder(), next.getExplicitFocusOrder());

    EXPECT_EQ (previous.getTooltip(), utf8 ("Voriger Klang"));
    EXPECT_EQ (name.getTooltip(), utf8 ("Klang wählen, speichern und verwalten"));
    EXPECT_EQ (next.getTooltip(), utf8 ("Nächster Klang"));

    // The tuning button below it stays where it was.
    for (auto* child : Access::content (*editor).getChildren())
        if (dynamic_cast<editor::TuningButton*> (child) != nullptr)
            EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (360, 42, 140, 28));
}

TEST_F (SoundSelectorTest, ALongNameEndsInAnEllipsisAndKeepsTheChangedMark)
{
    // The name button is handed out as a more general type, and the font is asked for a
    // TextButton. The cast to a reference throws if the button is of another kind, which fails the
    // test.
    const auto font =
        editor->getLookAndFeel().getTextButtonFont (dynamic_cast<juce::TextButton&> (selector().getNameButton()), 28);
    const auto longName = utf8 ("Ein sehr, sehr langer Rülpser aus dem tiefsten Keller");

    // At 200 pixels the short name fits, so it comes back whole, with the mark added when the
    // sound has been changed.
    EXPECT_EQ (editor::SoundSelector::fitName (bierhalle, false, font, 200.0f), bierhalle);
    EXPECT_EQ (editor::SoundSelector::fitName (bierhalle, true, font, 200.0f), bierhalle + " *");

    const auto fitted = editor::SoundSelector::fitName (longName, true, font, 90.0f);
    // The ending is three characters long: ellipsis, space and asterisk. Without them the rest
    // must be the beginning of the full name, so nothing but the end was cut.
    EXPECT_TRUE (fitted.endsWith (utf8 ("… *"))) << fitted;
    EXPECT_TRUE (longName.startsWith (fitted.dropLastCharacters (3))) << fitted;
    EXPECT_LE (compat::GlyphArrangement::getStringWidth (font, fitted), 90.0f);

    const auto withoutMark = editor::SoundSelector::fitName (longName, false, font, 90.0f);
    EXPECT_TRUE (withoutMark.endsWith (utf8 ("…"))) << withoutMark;
    EXPECT_TRUE (longName.startsWith (withoutMark.dropLastCharacters (1))) << withoutMark;
    // The limit holds for the finished text, including the ellipsis, and above also the mark. A
    // version that measured only the shortened name would come out too wide.
    EXPECT_LE (compat::GlyphArrangement::getStringWidth (font, withoutMark), 90.0f);
}

TEST_F (SoundSelectorTest, TheMenuListsTheFactorySoundsThenTheOwnOnesAndWhatToDo)
{
    const auto entries = entriesOf (selector().createMenu());
    const auto numPrograms = processor->getNumPrograms();
    // Program 0 is the standard sound and the factory sounds follow, so the sound at index i of
    // the table is program i + 1.
    ASSERT_EQ (numPrograms, (int) schluerf::FactorySounds::sounds.size() + 1);
    // Makes sure of the entries that are read by index below: the three after the programs and the
    // last four of the menu.
    ASSERT_GE ((int) entries.size(), numPrograms + 5);

    for (int program = 0; program < numPrograms; ++program)
    {
        const auto& entry = entries[(size_t) program];
        EXPECT_EQ (entry.text, processor->getProgramName (program));
        EXPECT_TRUE (entry.enabled);
        EXPECT_EQ (entry.ticked, program == 0) << entry.text; // "Standard", as a fresh instrument plays it
    }

    EXPECT_EQ (entries[0].text, standardName);
    EXPECT_EQ (entries[1].text, bierhalle);

    const auto own = (size_t) numPrograms;
    EXPECT_TRUE (entries[own].separator);
    EXPECT_TRUE (entries[own + 1].header);
    EXPECT_EQ (entries[own + 1].text, utf8 ("Eigene Klänge"));

    // No own sounds yet: only saving is offered.
    EXPECT_FALSE (entries[own + 2].enabled);
    const auto* saveAs = findEntry (entries, utf8 ("Speichern unter …"));
    ASSERT_NE (saveAs, nullptr);
    EXPECT_TRUE (saveAs->enabled);
    EXPECT_EQ (saveAs->itemId, (int) editor::SoundSelector::saveAsItem);
    EXPECT_EQ (findEntry (entries, utf8 ("Umbenennen …")), nullptr);
    EXPECT_EQ (findEntry (entries, utf8 ("Löschen")), nullptr);

    // Last, the MPE switch, automatic as a fresh instrument has it.
    const auto mpe = entries.size() - 4;
    // The heading is the fourth entry from the end and the three switches follow it, counted from
    // the end because the number of sounds above varies.
    EXPECT_TRUE (entries[mpe].header);
    EXPECT_EQ (entries[mpe].text, utf8 ("MPE – Ausdruck je Taste"));
    const std::pair<const char*, editor::SoundSelector::MenuItem> switches[] = {
        { "Automatisch", editor::SoundSelector::mpeAutomaticItem },
        { "Immer an", editor::SoundSelector::mpeOnItem },
        { "Aus", editor::SoundSelector::mpeOffItem }
    };
    // The position, the id and the tick are checked together. Exactly the first switch is ticked,
    // so the three behave as one choice.
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (entries[mpe + 1 + i].text, utf8 (switches[i].first));
        EXPECT_EQ (entries[mpe + 1 + i].itemId, (int) switches[i].second);
        EXPECT_EQ (entries[mpe + 1 + i].ticked, i == 0);
    }
}

TEST_F (SoundSelectorTest, TheMenuReadsTheFolderEachTimeAndShowsAnUnusableFileDisabled)
{
    // Saving makes the new sound the one in use, which the tick and the rename and delete entries
    // below depend on.
    ASSERT_TRUE (selector().saveAs (meinRuelpser, false).wasOk());

    // Dropped into the folder while the window is open: a copy of a sound, and an empty file.
    ASSERT_TRUE (soundFile (meinRuelpser).copyFileTo (soundFile ("Kopie")));
    ASSERT_TRUE (soundFile ("Leer").create().wasOk());

    juce::String problem;

    // Takes the wording of the problem from the library, so the test holds whatever the message
    // says.
    for (const auto& listed : processor->getSoundLibrary().getOwnSounds().list())
        if (listed.name == "Leer")
            problem = listed.problem;

    ASSERT_TRUE (problem.isNotEmpty()) << "an empty file is listed as unusable";

    const auto entries = entriesOf (selector().createMenu());

    // The menu puts the problem in brackets after the name, so a search for the bare name would
    // not find this entry.
    const auto* broken = findEntry (entries, "Leer (" + problem + ")");
    ASSERT_NE (broken, nullptr) << "the unusable file is listed with its problem";
    EXPECT_FALSE (broken->enabled);
    EXPECT_FALSE (broken->ticked);

    const auto* copy = findEntry (entries, "Kopie");
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->enabled);
    EXPECT_FALSE (copy->ticked);

    // The own sound in use is ticked, no factory sound is, and it may be renamed and deleted.
    const auto* mine = findEntry (entries, meinRuelpser);
    ASSERT_NE (mine, nullptr);
    EXPECT_TRUE (mine->enabled);
    EXPECT_TRUE (mine->ticked);
    EXPECT_FALSE (findEntry (entries, standardName)->ticked);
    ASSERT_NE (findEntry (entries, utf8 ("Umbenennen …")), nullptr);
    ASSERT_NE (findEntry (entries, utf8 ("Löschen")), nullptr);
    EXPECT_EQ (findEntry (entries, utf8 ("Löschen"))->itemId, (int) editor::SoundSelector::deleteItem);

    // Taken out of the folder again: gone from the next menu.
    ASSERT_TRUE (soundFile ("Kopie").deleteFile());
    EXPECT_EQ (findEntry (entriesOf (selector().createMenu()), "Kopie"), nullptr);
}

TEST_F (SoundSelectorTest, AFactorySoundFromTheMenuMovesTheKnobs)
{
    // Goes by the id that the menu itself gave to the entry, the same value a click would deliver,
    // so the numbering of the ids is free to change.
    selector().chooseMenuItem (entryFor (bierhalle).itemId);

    // Bierhalle is index 0 in the table of sounds and program 1 for the host, because the standard
    // sound comes before it.
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (selector().getShownText(), bierhalle);
    EXPECT_NEAR (value (schluerf::Parameters::pressure),
                 schluerf::FactorySounds::sounds[0].valueOf (schluerf::Parameters::pressure), 1.0e-5f);
    EXPECT_NEAR (value (schluerf::Parameters::length),
                 schluerf::FactorySounds::sounds[0].valueOf (schluerf::Parameters::length), 1.0e-3f);
    EXPECT_TRUE (entryFor (bierhalle).ticked);
    EXPECT_FALSE (entryFor (standardName).ticked);
}

TEST_F (SoundSelectorTest, ATurnedKnobShowsTheChangedMark)
{
    ASSERT_EQ (selector().getShownText(), standardName);

    setValue (schluerf::Parameters::pressure, 0.05f);
    // Called by hand so that the text can be checked at once, without waiting for the window's own
    // beat.
    selector().refresh();
    EXPECT_EQ (selector().getShownText(), standardName + " *");

    // Chosen again from the menu: the sound's values, without the mark.
    selector().chooseMenuItem (entryFor (standardName).itemId);
    EXPECT_EQ (selector().getShownText(), standardName);
    EXPECT_NEAR (value (schluerf::Parameters::pressure), schluerf::Parameters::pressure.defaultValue, 1.0e-5f);

    // The window looks by itself, on the beat of its animation: nobody calls refresh() here.
    setValue (schluerf::Parameters::fizz, 0.9f);
    // Waits while messages are handled, because the text changes only when the window's animation
    // comes round. The text is read again on each round.
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == standardName + " *"; }))
        << selector().getShownText();

    // The host chooses a program: the name follows as well.
    processor->setCurrentProgram (1);
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == bierhalle; }))
        << selector().getShownText();
}

TEST_F (SoundSelectorTest, SavingUnderANameWritesTheKnobsValuesIntoTheFolder)
{
    // Moves three parameters, one of them to a negative value, so that the file can't pass by
    // holding the defaults.
    setValue (schluerf::Parameters::pressure, 0.9f);
    setValue (schluerf::Parameters::length, 5.0f);
    setValue (schluerf::Parameters::throat, -0.4f);
    selector().refresh();
    ASSERT_EQ (selector().getShownText(), standardName + " *");

    const auto saved = selector().saveAs (meinRuelpser, false);
    ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();

    const auto file = folder.getChildFile (meinRuelpser + ".state");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (selector().getShownText(), meinRuelpser);
    EXPECT_TRUE (processor->getSoundLibrary().isOwnSound());

    const auto state = stateIn (file);
    ASSERT_NE (state, nullptr) << "no state of the instrument in " << file.getFullPathName();

    // Goes through the parameters one by one, including those left at their defaults. The
    // tolerance grows with the range: a parameter that runs over 10 units may differ by 0.0001.
    for (const auto* parameter : schluerf::Parameters::all)
    {
        SCOPED_TRACE (parameter->id);
        const auto* child = state->getChildByAttribute ("id", parameter->id);
        ASSERT_NE (child, nullptr);
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_NEAR (child->getDoubleAttribute ("value", std::nan ("")), (double) value (*parameter),
                     1.0e-5 * (parameter->range.end - parameter->range.start));
    }

    // The name is taken now: only with overwrite.
    setValue (schluerf::Parameters::pressure, 0.3f);
    // The refusal must come back as a failed result and leave the decision to the caller; the
    // dialog uses this to ask before overwriting.
    EXPECT_TRUE (selector().saveAs (meinRuelpser, false).failed());
    EXPECT_TRUE (selector().saveAs (meinRuelpser, true).wasOk());
    EXPECT_EQ (selector().getShownText(), meinRuelpser);
    // The first save wrote 0.9, so 0.3 shows that overwriting really replaced the contents.
    EXPECT_NEAR (savedValue (file, schluerf::Parameters::pressure), 0.3, 1.0e-5);

    // A name that cannot name a sound saves nothing.
    EXPECT_TRUE (selector().saveAs ("a/b", false).failed());
    // A refused save must not change which sound is in use.
    EXPECT_EQ (selector().getShownText(), meinRuelpser);
}

TEST_F (SoundSelectorTest, TheOwnSoundInUseCanBeRenamedAndDeleted)
{
    // Not while a factory sound is in use.
    EXPECT_TRUE (selector().renameTo (deinRuelpser, false).failed());
    EXPECT_TRUE (selector().deleteCurrent().failed());

    ASSERT_TRUE (selector().saveAs (meinRuelpser, false).wasOk());

    const auto renamed = selector().renameTo (deinRuelpser, false);
    ASSERT_TRUE (renamed.wasOk()) << renamed.getErrorMessage();
    // Renaming moves the file: the old one is gone and one with the new name is there. The sound
    // stays in use, and the selector and the library agree on its new name.
    EXPECT_FALSE (soundFile (meinRuelpser).exists());
    EXPECT_TRUE (soundFile (deinRuelpser).existsAsFile());
    EXPECT_EQ (selector().getShownText(), deinRuelpser);
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), deinRuelpser);

    const auto deleted = selector().deleteCurrent();
    ASSERT_TRUE (deleted.wasOk()) << deleted.getErrorMessage();
    EXPECT_FALSE (soundFile (deinRuelpser).exists());
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
    // Leaves open what is shown after a deletion and asks only that it isn't the deleted name,
    // with or without the mark.
    EXPECT_FALSE (selector().getShownText().startsWith (deinRuelpser)) << selector().getShownText();
    EXPECT_EQ (findEntry (entriesOf (selector().createMenu()), deinRuelpser), nullptr);
}

TEST_F (SoundSelectorTest, StepsGoRoundTheFactorySoundsAndTheUsableOwnSounds)
{
    const auto lastFactorySound = juce::String (schluerf::FactorySounds::sounds.back().getName());

    // Without own sounds: Standard, the factory sounds, and round again.
    ASSERT_TRUE (selector().stepBy (-1).wasOk());
    // One step back from the first entry lands on the last factory sound, which closes the circle
    // while there are no own sounds.
    EXPECT_EQ (selector().getShownText(), lastFactorySound);
    ASSERT_TRUE (selector().stepBy (1).wasOk());
    EXPECT_EQ (selector().getShownText(), standardName);

    // The two sounds get different pressures so that the values checked below tell which file was
    // loaded, and not just which name is shown.
    setValue (schluerf::Parameters::pressure, 0.2f);
    ASSERT_TRUE (selector().saveAs ("Anton", false).wasOk());
    setValue (schluerf::Parameters::pressure, 0.4f);
    ASSERT_TRUE (selector().saveAs ("Caesar", false).wasOk());
    ASSERT_TRUE (soundFile ("Leer").create().wasOk()); // unusable: stepped over

    // From the last factory sound into the own ones, through them, and back to Standard.
    selector().chooseMenuItem (entryFor (lastFactorySound).itemId);
    ASSERT_TRUE (selector().stepBy (1).wasOk());
    EXPECT_EQ (selector().getShownText(), "Anton");
    EXPECT_NEAR (value (schluerf::Parameters::pressure), 0.2f, 1.0e-5f);
    ASSERT_TRUE (selector().stepBy (1).wasOk());
    EXPECT_EQ (selector().getShownText(), "Caesar");
    EXPECT_NEAR (value (schluerf::Parameters::pressure), 0.4f, 1.0e-5f);
    // Leer would come after Caesar in the list but can't be loaded, so this step passes it and
    // arrives at Standard.
    ASSERT_TRUE (selector().stepBy (1).wasOk());
    EXPECT_EQ (selector().getShownText(), standardName);
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
    ASSERT_TRUE (selector().stepBy (-1).wasOk());
    EXPECT_EQ (selector().getShownText(), "Caesar");

    // An own sound whose file was taken away stands where its name would be listed.
    ASSERT_TRUE (selector().saveAs ("Berta", false).wasOk());
    ASSERT_TRUE (soundFile ("Berta").deleteFile());
    ASSERT_TRUE (selector().stepBy (1).wasOk());
    EXPECT_EQ (selector().getShownText(), "Caesar");

    // Saved and deleted once more, because the step before moved on to Caesar and the second
    // direction needs the same starting point.
    ASSERT_TRUE (selector().saveAs ("Berta", false).wasOk());
    ASSERT_TRUE (soundFile ("Berta").deleteFile());
    ASSERT_TRUE (selector().stepBy (-1).wasOk());
    EXPECT_EQ (selector().getShownText(), "Anton");
}

//==============================================================================
/** The editor in a real window under the X server, driven with real clicks and key presses. */
struct SoundSelectorOnDesktopTest : SoundSelectorTest
{
    void SetUp() override
    {
        // An assertion that fails in there leaves only the base's SetUp, not this one, so the
        // failure has to be asked for before the editor is used.
        SoundSelectorTest::SetUp();

        if (HasFatalFailure())
            return;

        if (! hasDisplay())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";

        ASSERT_TRUE (run ("xdotool version")) << "needs xdotool";
        // At the corner of the screen, so that the places clicked on lie within the display.
        editor->setTopLeftPosition (0, 0);
        ASSERT_TRUE (showOnDesktop (*editor));
        dispatchPendingMessages();
    }

    void TearDown() override
    {
        // An open menu is a window of its own and would outlast the editor. Closing it comes
        // first, and the messages this causes are handled before the window goes.
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();

        // The editor is missing when SetUp failed early, and not on the desktop when the test was
        // skipped. TearDown runs in both cases.
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();

        dispatchPendingMessages();
        SoundSelectorTest::TearDown();
    }

    bool clickOn (juce::Component& component)
    {
        // Screen coordinates, since xdotool moves the real pointer. The --sync option waits until
        // the pointer has arrived, so the click doesn't land at its old place. The click reaches
        // the component as a message, so callers wait for its effect afterwards.
        const auto centre = component.getScreenBounds().getCentre();
        return run ("xdotool mousemove --sync " + juce::String (centre.x) + " " + juce::String (centre.y) + " click 1");
    }

    /** Waits for a dialog whose title and text hold these words, and gives its window the keys. */
    juce::AlertWindow* waitForDialog (const juce::String& title, const juce::String& words)
    {
        // Title and text are matched together because several dialogs share one title: the
        // question for a name and the question about overwriting are both called Klang speichern.
        // Callers that pass {} look at the title alone.
        const auto shown = dispatchUntil (
            [&]
            {
                auto* dialog = selector().getOpenDialog();
                return dialog != nullptr && dialog->getName() == title && dialog->getDescription().contains (words);
            });

        if (! shown)
            return nullptr;

        auto* dialog = selector().getOpenDialog();

        // Keys from xdotool go to the window that has the focus. The X server grants it with a
        // delay, so it is requested again on each round until it has come.
        if (auto* peer = dialog->getPeer())
            dispatchUntil (
                [peer]
                {
                    peer->grabFocus();
                    return peer->isFocused();
                });

        return dialog;
    }

    /** Presses a key in the open dialog and waits until it closed. */
    bool answer (juce::AlertWindow* dialog, const char* key)
    {
        // A SafePointer turns to null when the component is deleted, which is what is waited for
        // here. The plain pointer is no longer valid after that, so tests fetch the next dialog
        // anew.
        const juce::Component::SafePointer<juce::Component> asked (dialog);
        return run (juce::String ("xdotool key ") + key) && dispatchUntil ([&asked] { return asked == nullptr; });
    }
};

TEST_F (SoundSelectorOnDesktopTest, AClickOnTheNameOpensTheMenuAndBierhalleMovesTheKnobs)
{
    // The keys below count entries and the knob is found by index, so the order of the sounds and
    // knobs is checked before the test relies on it.
    ASSERT_EQ (juce::String (schluerf::FactorySounds::sounds[0].getName()), bierhalle);
    ASSERT_EQ (schluerf::Parameters::knobs[0], &schluerf::Parameters::pressure);
    ASSERT_TRUE (selector().getNameButton().isShowing());

    ASSERT_TRUE (clickOn (selector().getNameButton()));
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; })) << "no menu opened";
    EXPECT_EQ (&openMenu()->getLookAndFeel(), &editor->getLookAndFeel());

    // Down to the first entry, "Standard", and once more to "Bierhalle".
    ASSERT_TRUE (run ("xdotool key Down"));
    ASSERT_TRUE (run ("xdotool key Down"));
    ASSERT_TRUE (run ("xdotool key Return"));

    const auto pressure = schluerf::FactorySounds::sounds[0].valueOf (schluerf::Parameters::pressure);
    auto& knob = Access::knobSlider (*editor, 0);

    // The choice arrives through messages after the key press: first the library changes, then the
    // knob follows the parameter, so each is waited for.
    EXPECT_TRUE (dispatchUntil ([this] { return processor->getSoundLibrary().getSoundName() == bierhalle; }))
        << processor->getSoundLibrary().getSoundName();
    EXPECT_TRUE (dispatchUntil ([&knob, pressure] { return std::abs (knob.getValue() - pressure) < 1.0e-5; }))
        << knob.getValue();
    // The parameter and the slider are checked separately, because a knob could move without the
    // sound changing, or the other way round.
    EXPECT_NEAR (value (schluerf::Parameters::pressure), pressure, 1.0e-5f);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (selector().getShownText(), bierhalle);
    EXPECT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));
}

TEST_F (SoundSelectorOnDesktopTest, TheMpeSwitchAtTheEndOfTheMenuSwitchesMpeOnAndItIsTickedThen)
{
    // Starts from the automatic mode, so the change to on must come from the menu.
    ASSERT_EQ (processor->getMpeSettings().getMode(), processor::MpeInput::Mode::automatic);
    ASSERT_TRUE (clickOn (selector().getNameButton()));
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; })) << "no menu opened";

    // Up from nothing to the last entry, "Aus", and once more to "Immer an".
    ASSERT_TRUE (run ("xdotool key Up"));
    ASSERT_TRUE (run ("xdotool key Up"));
    ASSERT_TRUE (run ("xdotool key Return"));
    EXPECT_TRUE (
        dispatchUntil ([this] { return processor->getMpeSettings().getMode() == processor::MpeInput::Mode::on; }));
    EXPECT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));

    // A menu made now has to take its ticks from the new setting. The three modes exclude each
    // other, so the tick must also have left the automatic one.
    const auto entries = entriesOf (selector().createMenu());
    const auto* on = findEntry (entries, utf8 ("Immer an"));
    ASSERT_NE (on, nullptr);
    EXPECT_TRUE (on->ticked);
    EXPECT_FALSE (findEntry (entries, utf8 ("Automatisch"))->ticked);
}

TEST_F (SoundSelectorOnDesktopTest, ClicksOnTheArrowsStepAndWrapFromTheLastOwnSoundToStandard)
{
    ASSERT_EQ (selector().getShownText(), standardName);

    ASSERT_TRUE (clickOn (selector().getNextButton()));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == bierhalle; }))
        << selector().getShownText();
    EXPECT_EQ (processor->getCurrentProgram(), 1);

    ASSERT_TRUE (clickOn (selector().getPreviousButton()));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == standardName; }))
        << selector().getShownText();
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    // Two own sounds; the second, last in the list, is in use.
    setValue (schluerf::Parameters::pressure, 0.3f);
    // Eins comes before Zwei in the list, so the sound saved last is also the last one in the
    // circle.
    ASSERT_TRUE (selector().saveAs ("Eins", false).wasOk());
    setValue (schluerf::Parameters::pressure, 0.7f);
    ASSERT_TRUE (selector().saveAs ("Zwei", false).wasOk());
    ASSERT_EQ (selector().getShownText(), "Zwei");

    ASSERT_TRUE (clickOn (selector().getNextButton()));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == standardName; }))
        << selector().getShownText();
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
    // The knob stood at 0.7 for Zwei, so the default value shows that Standard was really loaded.
    EXPECT_NEAR (value (schluerf::Parameters::pressure), schluerf::Parameters::pressure.defaultValue, 1.0e-5f);

    // And back round the other way: the last own sound, then the one before it.
    ASSERT_TRUE (clickOn (selector().getPreviousButton()));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == "Zwei"; })) << selector().getShownText();

    ASSERT_TRUE (clickOn (selector().getPreviousButton()));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == "Eins"; })) << selector().getShownText();
    // The value saved for Eins, read back from its file after 0.7 and the default had been in
    // place since.
    EXPECT_NEAR (value (schluerf::Parameters::pressure), 0.3f, 1.0e-5f);
}

TEST_F (SoundSelectorOnDesktopTest, TheArrowKeysStepAndSpaceOpensTheMenuOnTheFocusedName)
{
    auto& name = selector().getNameButton();
    // The real keys go to the component with the focus, so the test waits for it before the first
    // key is pressed.
    name.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&name] { return name.hasKeyboardFocus (false); }));

    // The focus is on the name and not on an arrow, so the name button has to handle the left and
    // right keys itself.
    ASSERT_TRUE (run ("xdotool key Right"));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == bierhalle; }))
        << selector().getShownText();

    ASSERT_TRUE (run ("xdotool key Left"));
    EXPECT_TRUE (dispatchUntil ([this] { return selector().getShownText() == standardName; }))
        << selector().getShownText();

    ASSERT_TRUE (run ("xdotool key space"));
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; })) << "no menu opened";

    // Closing the menu with Escape must not count as a choice; the sound and the program stay as
    // they were.
    ASSERT_TRUE (run ("xdotool key Escape"));
    EXPECT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));
    EXPECT_EQ (processor->getSoundLibrary().getSoundName(), standardName);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
}

TEST_F (SoundSelectorOnDesktopTest, SavingAsAsksForANameAgainWhenItCannotBeAndBeforeOverwriting)
{
    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);

    auto* dialog = waitForDialog ("Klang speichern", {});
    ASSERT_NE (dialog, nullptr) << "no dialog asked for a name";
    // Checked first, because the editor is used through this pointer further down.
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), standardName); // the name in use, to start from
    EXPECT_EQ (&dialog->getLookAndFeel(), &editor->getLookAndFeel());

    // A name that cannot be: asked again, with what is wrong.
    const auto why = processor::OwnSounds::checkName ("a/b").getErrorMessage();
    // The message is what tells the second dialog from the first. An empty one would match any
    // dialog with this title.
    ASSERT_TRUE (why.isNotEmpty());
    dialog->getTextEditor ("name")->setText ("a/b");
    ASSERT_TRUE (answer (dialog, "Return"));

    dialog = waitForDialog ("Klang speichern", why);
    ASSERT_NE (dialog, nullptr) << "not asked again";
    // The refused name is offered again so that it can be corrected, and the folder must still be
    // empty at this point.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "a/b");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 0);

    dialog->getTextEditor ("name")->setText (meinRuelpser);
    ASSERT_TRUE (answer (dialog, "Return"));
    EXPECT_TRUE (dispatchUntil ([this] { return soundFile (meinRuelpser).existsAsFile(); }));
    EXPECT_EQ (selector().getShownText(), meinRuelpser);
    EXPECT_EQ (selector().getOpenDialog(), nullptr);

    // The same name again, with a knob turned: asked first whether to overwrite.
    setValue (schluerf::Parameters::pressure, 0.25f);
    // The bytes are kept so that a refusal can be checked as no change at all. The knob was turned
    // first, so that a later overwrite is bound to give different ones.
    const auto before = bytesOf (soundFile (meinRuelpser));
    const auto question = utf8 ("„Mein Rülpser“ gibt es schon. Überschreiben?");

    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);
    dialog = waitForDialog ("Klang speichern", {});
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), meinRuelpser);
    // Return accepts the proposed name, which is now the sound's own and therefore taken.
    ASSERT_TRUE (answer (dialog, "Return"));

    dialog = waitForDialog ("Klang speichern", question);
    ASSERT_NE (dialog, nullptr) << "not asked before overwriting";
    ASSERT_TRUE (answer (dialog, "Escape"));
    // Escape at the question leaves the file untouched, byte for byte.
    EXPECT_TRUE (bytesOf (soundFile (meinRuelpser)) == before);

    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);
    ASSERT_TRUE (answer (waitForDialog ("Klang speichern", {}), "Return"));
    dialog = waitForDialog ("Klang speichern", question);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (answer (dialog, "Return"));

    // The file exists before and after, so its changed contents are the sign that the save has
    // happened.
    EXPECT_TRUE (dispatchUntil ([this, &before] { return bytesOf (soundFile (meinRuelpser)) != before; }));
    EXPECT_NEAR (savedValue (soundFile (meinRuelpser), schluerf::Parameters::pressure), 0.25, 1.0e-5);
    EXPECT_EQ (selector().getShownText(), meinRuelpser);
}

TEST_F (SoundSelectorOnDesktopTest, ATypedNameReplacesTheProposalAndAFactorySoundsNameIsAskedAbout)
{
    // Typed as a musician types it, with the keyboard into the dialog that just opened.
    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);
    auto* dialog = waitForDialog ("Klang speichern", {});
    ASSERT_NE (dialog, nullptr);
    // Typed without clearing the field first. The result is Hallo alone only if the proposed name
    // is selected when the dialog opens, so that the first letter replaces it.
    ASSERT_TRUE (run ("xdotool type --delay 20 Hallo"));
    // The letters arrive one by one as messages. Return must not be pressed before the last of
    // them is in the field.
    EXPECT_TRUE (dispatchUntil ([dialog] { return dialog->getTextEditorContents ("name") == "Hallo"; }))
        << dialog->getTextEditorContents ("name");
    ASSERT_TRUE (answer (dialog, "Return"));
    EXPECT_TRUE (dispatchUntil ([this] { return soundFile ("Hallo").existsAsFile(); }));

    // A factory sound's name, in other letters too: asked first; no, and nothing is saved.
    const auto question = utf8 ("„bierhalle“ ist der Name eines Werksklangs. Den eigenen Klang trotzdem so nennen?");
    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);
    dialog = waitForDialog ("Klang speichern", {});
    ASSERT_NE (dialog, nullptr);
    // Written with a small b although the factory sound has a capital one, so the comparison has
    // to ignore case.
    dialog->getTextEditor ("name")->setText ("bierhalle");
    ASSERT_TRUE (answer (dialog, "Return"));
    dialog = waitForDialog ("Klang speichern", question);
    ASSERT_NE (dialog, nullptr) << "not asked before sharing a factory sound's name";
    ASSERT_TRUE (answer (dialog, "Escape"));
    EXPECT_FALSE (soundFile ("bierhalle").exists());
    // Still the sound saved before: turning the question down changes neither the folder nor the
    // sound in use.
    EXPECT_EQ (selector().getShownText(), "Hallo");

    // Yes: saved under that name.
    selector().chooseMenuItem (editor::SoundSelector::saveAsItem);
    dialog = waitForDialog ("Klang speichern", {});
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("bierhalle");
    ASSERT_TRUE (answer (dialog, "Return"));
    // Agreeing is enough. No file of this name exists yet, so no second question about overwriting
    // follows.
    ASSERT_TRUE (answer (waitForDialog ("Klang speichern", question), "Return"));
    EXPECT_TRUE (dispatchUntil ([this] { return soundFile ("bierhalle").existsAsFile(); }));
}

TEST_F (SoundSelectorOnDesktopTest, RenamingAndDeletingAskFirst)
{
    // The menu offers renaming and deleting only while an own sound is in use.
    ASSERT_TRUE (selector().saveAs (meinRuelpser, false).wasOk());

    selector().chooseMenuItem (entryFor (utf8 ("Umbenennen …")).itemId);
    auto* dialog = waitForDialog ("Klang umbenennen", {});
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), meinRuelpser);
    dialog->getTextEditor ("name")->setText (deinRuelpser);
    ASSERT_TRUE (answer (dialog, "Return"));

    // The new file is waited for; the checks after it then see the finished rename, with the old
    // file gone.
    EXPECT_TRUE (dispatchUntil ([this] { return soundFile (deinRuelpser).existsAsFile(); }));
    EXPECT_FALSE (soundFile (meinRuelpser).exists());
    EXPECT_EQ (selector().getShownText(), deinRuelpser);

    // Deleting: Escape keeps the sound, the button deletes it.
    const auto question = utf8 ("„Dein Rülpser“ löschen?");

    selector().chooseMenuItem (entryFor (utf8 ("Löschen")).itemId);
    dialog = waitForDialog (utf8 ("Klang löschen"), question);
    ASSERT_NE (dialog, nullptr);
    // Escape must leave both the file and the sound in use alone.
    ASSERT_TRUE (answer (dialog, "Escape"));
    EXPECT_TRUE (soundFile (deinRuelpser).existsAsFile());
    EXPECT_TRUE (processor->getSoundLibrary().isOwnSound());

    // The menu is made anew, and its entry must still be there because the sound was kept.
    selector().chooseMenuItem (entryFor (utf8 ("Löschen")).itemId);
    dialog = waitForDialog (utf8 ("Klang löschen"), question);
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (answer (dialog, "Return"));
    EXPECT_TRUE (dispatchUntil ([this] { return ! soundFile (deinRuelpser).exists(); }));
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
}

TEST_F (SoundSelectorOnDesktopTest, AnOwnSoundThatNoLongerLoadsIsNamedInAWarningAndChangesNothing)
{
    ASSERT_TRUE (selector().saveAs (meinRuelpser, false).wasOk());
    // Moves to a factory sound, so that the failed loading has something to leave unchanged.
    selector().chooseMenuItem (entryFor (bierhalle).itemId);
    ASSERT_EQ (selector().getShownText(), bierhalle);

    // The menu was made while the file was fine; then something else spoilt it.
    const auto entries = entriesOf (selector().createMenu());
    const auto* mine = findEntry (entries, meinRuelpser);
    ASSERT_NE (mine, nullptr);
    ASSERT_TRUE (mine->enabled);
    // The text is no state of the instrument, so reading it must fail. The file is still there
    // under its name, which sets this case apart from a missing one.
    ASSERT_TRUE (soundFile (meinRuelpser).replaceWithText ("kein Klang"));

    // Loads the sound directly to learn the message the warning should contain. This attempt must
    // fail as well and must not change the sound in use.
    const auto expected = processor->getSoundLibrary().loadOwnSound (meinRuelpser);
    ASSERT_TRUE (expected.failed());

    // Uses the id from the older menu, made while the entry could still be chosen. A menu made now
    // would show it disabled.
    selector().chooseMenuItem (mine->itemId);

    auto* dialog = waitForDialog ("Klang nicht geladen", expected.getErrorMessage());
    ASSERT_NE (dialog, nullptr) << "no warning";
    // Name, library and parameter are each checked, because a loading that broke off half-way
    // could have changed one of them and not the others.
    EXPECT_EQ (selector().getShownText(), bierhalle);
    EXPECT_FALSE (processor->getSoundLibrary().isOwnSound());
    EXPECT_NEAR (value (schluerf::Parameters::pressure),
                 schluerf::FactorySounds::sounds[0].valueOf (schluerf::Parameters::pressure), 1.0e-5f);

    // Closing the warning must not set off another attempt or change the sound.
    ASSERT_TRUE (answer (dialog, "Return"));
    EXPECT_EQ (selector().getShownText(), bierhalle);
}

} // namespace
