#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MpeMenu.h"

namespace processor
{
class SoundLibrary;
}

namespace editor
{

/** The header's sound selector: a button for the previous sound, the name of the sound in use and
    a button for the next one, side by side as one bar.

    The name ends in " *" while a knob was turned since the sound was chosen, loaded or saved; a
    name too long for the bar is cut short with an ellipsis, the mark kept. Clicked, or pressed
    with Return or space, the name opens the menu: "Standard" and the factory sounds, the
    musician's own sounds (their names read from their folder each time the menu opens, at most
    OwnSounds::maxListed, the files themselves looked at on a thread of their own), then saving the sound
    under a name and, while an own sound is in use, renaming and deleting it; last the MPE menu's
    switch, which the window hands the selector. The arrows, and the Left and Right keys, step
    through Standard, the factory sounds and the usable own sounds, round and round.

    Whatever asks the musician something does so in an asynchronous dialog: plug-ins run no modal
    loops. The work behind each dialog is callable on its own and returns how it went.

    The bar and its stepping are in SoundSelector.cpp, the menu and its entries in
    SoundSelectorMenu.cpp, saving, renaming and deleting with their dialogs in
    SoundSelectorNaming.cpp. */
class SoundSelector final : public juce::Component
{
public:
    /** The entries of the menu, as its result numbers. */
    enum MenuItem
    {
        firstProgramItem = 1, // plus the program's index: "Standard", then the factory sounds
        saveAsItem = 900,
        renameItem,
        deleteItem,
        firstMpeItem, // the MPE switch at the end: automatic, on, off
        mpeAutomaticItem = firstMpeItem + MpeMenu::automaticItem,
        mpeOnItem = firstMpeItem + MpeMenu::onItem,
        mpeOffItem = firstMpeItem + MpeMenu::offItem,
        firstOwnSoundItem = 1000 // plus the own sound's place in the list the menu was made from
    };

    /** The selector of the library's sounds, whose menu ends with `mpeMenuAtTheEnd`. */
    SoundSelector (processor::SoundLibrary& soundsToSelectFrom, MpeMenu& mpeMenuAtTheEnd);
    ~SoundSelector() override;

    /** Shows the name of the sound in use and its changed mark, when they are not the ones shown.
        Cheap enough for every frame of an animation: two texts and the parameters' values are
        compared, the folder of own sounds is not read. */
    void refresh();

    /** The name as it is shown, before it is cut to fit: "Bierhalle", or "Bierhalle *" when a knob
        was turned since. */
    juce::String getShownText() const;

    /** The menu as it stands now, with the own sounds as the folder holds them at this moment. */
    juce::PopupMenu createMenu();

    /** Opens the menu under the selector; the chosen entry does its work when the menu closes. */
    void showMenu();

    /** Does what an entry of the menu last made does: chooses a factory sound, loads an own sound
        (a sound that does not load is named in a warning that says why), opens the dialog that
        saves, renames or deletes, or hands an entry of the MPE switch to the MPE menu. 0, the menu
        closed without a choice, does nothing. */
    void chooseMenuItem (int itemId);

    /** Steps by `delta` sounds through Standard, the factory sounds and the usable own sounds,
        wrapping around at either end. From an own sound the step goes to its neighbour in the
        list of own sounds; an own sound no longer listed stands where its name would be. */
    juce::Result stepBy (int delta);

    /** Saves the sound as it is now as an own sound under this name, which it then is. Refuses a
        bad name, and a name that exists unless `overwrite`. */
    juce::Result saveAs (const juce::String& name, bool overwrite);

    /** Renames the own sound in use; fails while a factory sound is in use. */
    juce::Result renameTo (const juce::String& name, bool overwrite);

    /** Deletes the own sound in use; its values stay. Fails while a factory sound is in use. */
    juce::Result deleteCurrent();

    /** The dialogs: asking for a name ("Speichern unter …", "Umbenennen …") and whether to delete. */
    void askToSaveAs();
    void askToRename();
    void askToDelete();

    /** The dialog that is open, or nullptr. */
    juce::AlertWindow* getOpenDialog() const noexcept { return dialog.get(); }

    /** The segments, for keyboard focus and for clicks. */
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::Button& getNameButton() noexcept { return nameButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }

    /** The segments' tooltips. */
    static juce::String previousTooltip();
    static juce::String nameTooltip();
    static juce::String nextTooltip();

    /** The name as it fits a width in a font: cut short with an ellipsis where it is too long,
        the changed mark kept. */
    static juce::String fitName (const juce::String& name, bool changed, const juce::Font& font, float width);

    /** Called after the selector changed the sound in use: an own sound may bring its tuning. */
    std::function<void()> onSoundChanged;

    void resized() override;

private:
    /** One of the bar's three segments. */
    class Segment final : public juce::TextButton
    {
    public:
        enum class Kind
        {
            previous,
            name,
            next
        };

        explicit Segment (Kind segmentKind);

        /** Shows a sound's name and whether it was changed (the name segment only). */
        void show (const juce::String& name, bool changed);

    private:
        bool keyPressed (const juce::KeyPress&) override;
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        Kind kind;
        juce::String nameShown;
        bool changedShown = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segment)
    };

    bool keyPressed (const juce::KeyPress&) override;

    /** Reads and checks, on a thread of its own, the own sounds the menu listed unchecked. */
    void checkOwnSoundsInTheBackground();

    /** Loads an own sound; the result says why it did not load. */
    juce::Result loadOwnSound (const juce::String& name);

    /** Steps on a click of an arrow or a key; a sound that does not load is named in a warning. */
    void stepAndTell (int delta);

    /** Shows the sound the selector put in use, and tells the window. */
    void soundChanged();

    /** Asks for a name to save the sound under, or to rename the own sound `from` to: the field
        holds `proposal`, and the message says what was wrong with the last name, if anything. */
    void askForName (bool renaming, const juce::String& from, const juce::String& proposal,
                     const juce::String& problem);
    void nameEntered (bool renaming, const juce::String& from, const juce::String& enteredText);
    void askToShareAFactoryName (bool renaming, const juce::String& from, const juce::String& name);
    void nameConfirmed (bool renaming, const juce::String& from, const juce::String& name);
    void askToOverwrite (bool renaming, const juce::String& from, const juce::String& name);
    void saveOrRename (bool renaming, const juce::String& from, const juce::String& name, bool overwrite);

    /** A new dialog in the window's look: a title, a message and an icon. */
    std::unique_ptr<juce::AlertWindow> makeDialog (const juce::String& title, const juce::String& message,
                                                   juce::MessageBoxIconType icon);

    /** Shows a dialog, in place of one still open. When it closes, `whenClosed` gets the number of
        the button that closed it (0 for Escape) and the dialog, still there to be read; not
        when the selector went first. */
    void openDialog (std::unique_ptr<juce::AlertWindow> window,
                     std::function<void (int result, juce::AlertWindow& closed)> whenClosed);

    /** A warning with one button when `result` failed; nothing when it went well. */
    void tellFailure (const juce::String& title, const juce::Result& result);

    processor::SoundLibrary& sounds;
    MpeMenu& mpeMenu;
    Segment previousButton{ Segment::Kind::previous };
    Segment nameButton{ Segment::Kind::name };
    Segment nextButton{ Segment::Kind::next };

    juce::String shownName;
    bool shownChanged = false;

    /** The own sounds as the menu made last lists them, in its order. */
    std::vector<juce::String> listedOwnSounds;

    /** The thread that looks at the own sounds' files for the menu. */
    juce::ThreadPool folderChecker{ 1 };

    std::unique_ptr<juce::AlertWindow> dialog;
    int dialogsOpened = 0; // tells a dialog's late answer from the answer of the one open now

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundSelector)
};
} // namespace editor
