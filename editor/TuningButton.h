#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace processor
{
class TuningState;
}

namespace editor
{

/** The header's tuning control. It shows the name of the tuning the instrument plays
    ("Gleichstufig", a Scala scale's own description, or the name MIDI Tuning Standard messages
    gave it) and, clicked or pressed with Return or space, opens a menu: load a scale (.scl), load a
    keyboard mapping (.kbm), or go back to plain equal temperament.

    It draws like the selectors' buttons, one line of text in their font; a name too long for it
    ends in an ellipsis. It sits on the window's cached surface and is painted over it as every
    control is: a new name repaints the button alone. */
class TuningButton final : public juce::TextButton
{
public:
    /** What a tuning file holds. */
    enum class FileKind
    {
        scale,  // a Scala scale, .scl: the pitches of one period
        mapping // a Scala keyboard mapping, .kbm: which key plays which degree, and the reference pitch
    };

    /** The entries of the menu, as its result numbers. */
    enum MenuItem
    {
        loadScaleItem = 1,
        loadMappingItem,
        equalTemperamentItem
    };

    explicit TuningButton (processor::TuningState& tuningToSet);
    ~TuningButton() override;

    /** Reads a tuning file and gives it to the instrument: a scale, which keeps the mapping in use,
        or a mapping, which keeps the scale in use. A folder, a file that does not exist, cannot
        be read or is larger than a tuning can be (1 MiB) is refused before it is read; one that
        holds no text (a picture, say) before its bytes become a text; one that is no tuning by
        the instrument. On failure nothing changes and the result says why, in German, naming the
        line at fault where there is one ("Zeile 7: …"); the file's name is not in it.

        Remembers the file's folder: the file chooser opens there next time. */
    juce::Result loadTuningFile (const juce::File& file, FileKind kind);

    /** The same, the kind told by the file's extension: .kbm is a mapping, anything else a scale. */
    juce::Result loadTuningFile (const juce::File& file);

    /** Shows the instrument's tuning name, when it is not the one shown. Cheap enough to call on
        every frame of an animation: MIDI may retune the instrument at any time. */
    void showTuningName();

    /** The menu as it stands now: "Gleichstufig (A = 440 Hz)" is ticked while the instrument
        plays in equal temperament. */
    juce::PopupMenu createMenu();

    /** Opens the menu under the button; the chosen entry does its work when the menu closes. */
    void showMenu();

    /** Where the file chooser opens: the folder of the last file loaded, else the home folder. */
    juce::File getFolderToBrowse() const;

    /** The button's tooltip. */
    static juce::String tooltipText();

    /** Called after the button changed the instrument's tuning. */
    std::function<void()> onTuningChanged;

private:
    bool keyPressed (const juce::KeyPress&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void menuItemChosen (int itemId);

    /** Opens a file chooser for a scale or a mapping; the chosen file is loaded, and a file that
        does not load is named in a warning that says why. */
    void chooseFile (FileKind kind);
    void loadChosenFile (const juce::File& file, FileKind kind);

    void tuningChanged();

    processor::TuningState& tuning;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningButton)
};
} // namespace editor
