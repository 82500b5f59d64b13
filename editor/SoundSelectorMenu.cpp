#include "editor/SoundSelector.h"

#include "processor/GermanText.h"
#include "processor/OwnSounds.h"
#include "processor/SoundLibrary.h"

namespace editor
{

// The sound selector's menu: the sounds, saving and renaming, the MPE switch, and what each entry does.

namespace
{
    /** How long the menu, as it opens, looks at own sounds' files not looked at before. */
    constexpr double lookOnOpeningMilliseconds = 30.0;

    static_assert (SoundSelector::firstMpeItem + MpeMenu::numItems <= SoundSelector::firstOwnSoundItem,
                   "the MPE switch's entries lie between the selector's own entries and its own sounds");
} // namespace

juce::PopupMenu SoundSelector::createMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto own = sounds.isOwnSound();
    const auto soundName = sounds.getSoundName();
    const auto currentProgram = sounds.getCurrentProgram();

    for (int program = 0; program < sounds.getNumPrograms(); ++program)
        menu.addItem (firstProgramItem + program, sounds.getProgramName (program), true,
                      ! own && program == currentProgram);

    // The folder as it is now: the musician may have dropped sounds into it, or taken some out,
    // while the window was open.
    menu.addSeparator();
    menu.addSectionHeader (processor::GermanText::of ("Eigene Klänge"));

    listedOwnSounds.clear();

    // The names at once, with what looks at the files found. Files not looked at yet are looked
    // at for a moment here (a folder of a few sounds is checked whole), the rest on a thread of
    // its own, for the next time the menu opens; meanwhile such a file is offered, and checked
    // when it is chosen.
    auto& ownSounds = sounds.getOwnSounds();
    const auto lookUntil = juce::Time::getMillisecondCounterHiRes() + lookOnOpeningMilliseconds;
    ownSounds.checkUnchecked ([lookUntil] { return juce::Time::getMillisecondCounterHiRes() > lookUntil; });

    std::size_t notListed = 0;
    auto anyUnchecked = false;

    for (const auto& entry : ownSounds.list (processor::OwnSounds::Checking::known, &notListed))
    {
        const auto itemId = firstOwnSoundItem + (int) listedOwnSounds.size();
        listedOwnSounds.push_back (entry.name);
        anyUnchecked = anyUnchecked || ! entry.checked;

        if (entry.usable)
            menu.addItem (itemId, entry.name, true, own && entry.name == soundName);
        else
            menu.addItem (itemId, entry.name + " (" + entry.problem + ")", false, false);
    }

    const auto addNote = [&menu] (const juce::String& text)
    {
        juce::PopupMenu::Item note (text);
        note.setEnabled (false);
        menu.addItem (std::move (note));
    };

    if (listedOwnSounds.empty())
        addNote (processor::GermanText::of ("(noch keine)"));

    if (notListed > 0)
        addNote (processor::GermanText::of ("(und ") + juce::String (notListed) +
                 processor::GermanText::of (" weitere – das Menü zeigt die ersten ") +
                 juce::String (processor::OwnSounds::maxListed) + ")");

    if (anyUnchecked)
        checkOwnSoundsInTheBackground();

    menu.addSeparator();
    menu.addItem (saveAsItem, processor::GermanText::of ("Speichern unter …"));

    if (own)
    {
        menu.addItem (renameItem, processor::GermanText::of ("Umbenennen …"));
        menu.addItem (deleteItem, processor::GermanText::of ("Löschen"));
    }

    mpeMenu.addTo (menu, firstMpeItem);
    return menu;
}

void SoundSelector::checkOwnSoundsInTheBackground()
{
    // One look at a time: a look still going on covers what the menu just listed.
    if (folderChecker.getNumJobs() > 0)
        return;

    struct Look final : public juce::ThreadPoolJob
    {
        explicit Look (const processor::OwnSounds& soundsToCheck)
            : juce::ThreadPoolJob ("Eigene Klänge prüfen")
            , ownSounds (soundsToCheck)
        {
        }

        JobStatus runJob() override
        {
            ownSounds.checkUnchecked ([this] { return shouldExit(); });
            return jobHasFinished;
        }

        const processor::OwnSounds& ownSounds;
    };

    folderChecker.addJob (new Look (sounds.getOwnSounds()), true);
}

void SoundSelector::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                                [safeThis = juce::Component::SafePointer<SoundSelector> (this)] (int chosen)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->chooseMenuItem (chosen);
                                });
}

void SoundSelector::chooseMenuItem (int itemId)
{
    if (mpeMenu.choose (itemId, firstMpeItem))
        return;

    switch (itemId)
    {
        case saveAsItem:
            askToSaveAs();
            return;
        case renameItem:
            askToRename();
            return;
        case deleteItem:
            askToDelete();
            return;
        default:
            break;
    }

    const auto program = itemId - firstProgramItem;

    if (itemId >= firstProgramItem && program < sounds.getNumPrograms())
    {
        sounds.chooseProgram (program);
        soundChanged();
        return;
    }

    const auto ownIndex = itemId - firstOwnSoundItem;

    if (ownIndex >= 0 && ownIndex < (int) listedOwnSounds.size())
        tellFailure ("Klang nicht geladen", loadOwnSound (listedOwnSounds[(size_t) ownIndex]));
}
} // namespace editor
