#include "editor/SoundSelector.h"

#include "editor/JuceCompat.h"
#include "instrument/FactorySounds.h"
#include "processor/GermanText.h"
#include "processor/OwnSounds.h"
#include "processor/SoundLibrary.h"

#include <algorithm>
#include <iterator>

namespace
{
/** The width of each arrow; the name takes the rest of the bar. */
constexpr int arrowWidth = 20;

/** The room left and right of the name. */
constexpr int nameIndent = 5;

/** The text field of the name dialogs. */
const char* const nameField = "name";

/** How long the menu, as it opens, looks at own sounds' files not looked at before. */
constexpr double lookOnOpeningMilliseconds = 30.0;

/** The mark after the name of a sound whose knobs were turned. */
const char* const changedMark = " *";

static_assert (SoundSelector::firstMpeItem + MpeMenu::numItems <= SoundSelector::firstOwnSoundItem,
               "the MPE switch's entries lie between the selector's own entries and its own sounds");
} // namespace

//==============================================================================
SoundSelector::Segment::Segment (Kind segmentKind)
    : kind (segmentKind)
{
    setWantsKeyboardFocus (true);

    switch (kind)
    {
        case Kind::previous:
            setTitle (previousTooltip());
            setTooltip (previousTooltip());
            setConnectedEdges (juce::Button::ConnectedOnRight);
            setExplicitFocusOrder (1);
            break;
        case Kind::name:
            setTooltip (nameTooltip());
            setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
            setExplicitFocusOrder (2);
            break;
        case Kind::next:
            setTitle (nextTooltip());
            setTooltip (nextTooltip());
            setConnectedEdges (juce::Button::ConnectedOnLeft);
            setExplicitFocusOrder (3);
            break;
    }
}

void SoundSelector::Segment::show (const juce::String& name, bool changed)
{
    nameShown = name;
    changedShown = changed;

    // The button's text is what screen readers read out; setButtonText repaints the button, and
    // only the button: the surface under it comes from the window's cached picture.
    setButtonText (changed ? name + changedMark : name);
    repaint();
}

bool SoundSelector::Segment::keyPressed (const juce::KeyPress& key)
{
    // Return clicks every button; space as well, as on a menu button. The arrow keys are left to
    // the selector.
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void SoundSelector::Segment::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), shouldDrawButtonAsHighlighted,
                             shouldDrawButtonAsDown);

    g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    if (kind == Kind::name)
    {
        // The selectors' font, on one line: a long name keeps its size and ends in an ellipsis
        // instead of shrinking or wrapping, and the changed mark stays in sight.
        const auto font = lf.getTextButtonFont (*this, getHeight());
        const auto area = getLocalBounds().reduced (nameIndent, juce::jmin (4, proportionOfHeight (0.3f)));

        g.setFont (font);
        g.drawText (fitName (nameShown, changedShown, font, (float) area.getWidth()), area,
                    juce::Justification::centred, false);
        return;
    }

    // A small triangle pointing the way the button steps; drawn, as not every font has the glyph.
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto halfWidth = 3.5f;
    const auto halfHeight = 4.5f;
    const auto towards = kind == Kind::previous ? -1.0f : 1.0f;

    juce::Path triangle;
    triangle.addTriangle (centre.x - towards * halfWidth, centre.y - halfHeight, centre.x - towards * halfWidth,
                          centre.y + halfHeight, centre.x + towards * halfWidth, centre.y);
    g.fillPath (triangle);
}

//==============================================================================
SoundSelector::SoundSelector (SoundLibrary& soundsToSelectFrom, MpeMenu& mpeMenuAtTheEnd)
    : sounds (soundsToSelectFrom)
    , mpeMenu (mpeMenuAtTheEnd)
{
    previousButton.onClick = [this] { stepAndTell (-1); };
    nameButton.onClick = [this] { showMenu(); };
    nextButton.onClick = [this] { stepAndTell (1); };

    for (auto* segment : { &previousButton, &nameButton, &nextButton })
        addAndMakeVisible (*segment);

    shownName = sounds.getSoundName();
    shownChanged = sounds.isSoundChanged();
    nameButton.show (shownName, shownChanged);
}

SoundSelector::~SoundSelector()
{
    // A look at the folder stops between two files.
    folderChecker.removeAllJobs (true, 10000);
}

juce::String SoundSelector::previousTooltip()
{
    return "Voriger Klang";
}

juce::String SoundSelector::nameTooltip()
{
    return GermanText::of ("Klang wählen, speichern und verwalten");
}

juce::String SoundSelector::nextTooltip()
{
    return GermanText::of ("Nächster Klang");
}

void SoundSelector::resized()
{
    auto area = getLocalBounds();
    previousButton.setBounds (area.removeFromLeft (arrowWidth));
    nextButton.setBounds (area.removeFromRight (arrowWidth));
    nameButton.setBounds (area);
}

juce::String SoundSelector::fitName (const juce::String& name, bool changed, const juce::Font& font, float width)
{
    const juce::String mark (changed ? changedMark : "");
    const auto fits = [&font, width] (const juce::String& text)
    { return compat::GlyphArrangement::getStringWidth (font, text) <= width; };

    if (fits (name + mark))
        return name + mark;

    const auto ellipsis = GermanText::of ("…");

    for (int length = name.length() - 1; length > 0; --length)
    {
        const auto shortened = name.substring (0, length).trimEnd() + ellipsis + mark;

        if (fits (shortened))
            return shortened;
    }

    return ellipsis + mark;
}

//==============================================================================
void SoundSelector::refresh()
{
    const auto name = sounds.getSoundName();
    const auto changed = sounds.isSoundChanged();

    if (name == shownName && changed == shownChanged)
        return;

    shownName = name;
    shownChanged = changed;
    nameButton.show (name, changed);
}

juce::String SoundSelector::getShownText() const
{
    return nameButton.getButtonText();
}

void SoundSelector::soundChanged()
{
    refresh();

    if (onSoundChanged != nullptr)
        onSoundChanged();
}

//==============================================================================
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
    menu.addSectionHeader (GermanText::of ("Eigene Klänge"));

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

    for (const auto& entry : ownSounds.list (OwnSounds::Checking::known, &notListed))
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
        addNote (GermanText::of ("(noch keine)"));

    if (notListed > 0)
        addNote (GermanText::of ("(und ") + juce::String (notListed) +
                 GermanText::of (" weitere – das Menü zeigt die ersten ") + juce::String (OwnSounds::maxListed) + ")");

    if (anyUnchecked)
        checkOwnSoundsInTheBackground();

    menu.addSeparator();
    menu.addItem (saveAsItem, GermanText::of ("Speichern unter …"));

    if (own)
    {
        menu.addItem (renameItem, GermanText::of ("Umbenennen …"));
        menu.addItem (deleteItem, GermanText::of ("Löschen"));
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
        explicit Look (const OwnSounds& soundsToCheck)
            : juce::ThreadPoolJob ("Eigene Klänge prüfen")
            , ownSounds (soundsToCheck)
        {
        }

        JobStatus runJob() override
        {
            ownSounds.checkUnchecked ([this] { return shouldExit(); });
            return jobHasFinished;
        }

        const OwnSounds& ownSounds;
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

//==============================================================================
juce::Result SoundSelector::loadOwnSound (const juce::String& name)
{
    const auto result = sounds.loadOwnSound (name);

    if (result.wasOk())
        soundChanged();

    return result;
}

juce::Result SoundSelector::stepBy (int delta)
{
    if (delta == 0)
        return juce::Result::ok();

    // The round: Standard and the factory sounds as the programs, then the own sounds that load.
    const auto numPrograms = sounds.getNumPrograms();
    std::vector<juce::String> ownSounds;

    for (const auto& entry : sounds.getOwnSounds().list())
        if (entry.usable)
            ownSounds.push_back (entry.name);

    const auto roundLength = numPrograms + (int) ownSounds.size();

    // Where the sound in use stands in it. An own sound that is no longer listed (its file was
    // taken away or spoilt) stands just before the first listed one whose name sorts after its
    // own, as the list sorts them: the next step goes to that one, the previous to the one before.
    auto position = sounds.getCurrentProgram();
    auto betweenTwo = false;

    if (sounds.isOwnSound())
    {
        const auto name = sounds.getSoundName();
        const auto found = std::find (ownSounds.begin(), ownSounds.end(), name);

        if (found != ownSounds.end())
        {
            position = numPrograms + (int) std::distance (ownSounds.begin(), found);
        }
        else
        {
            const auto after =
                std::find_if (ownSounds.begin(), ownSounds.end(),
                              [&name] (const juce::String& listed) { return listed.compareNatural (name) > 0; });
            position = numPrograms + (int) std::distance (ownSounds.begin(), after);
            betweenTwo = true;
        }
    }

    const auto target =
        ((position + (betweenTwo && delta > 0 ? delta - 1 : delta)) % roundLength + roundLength) % roundLength;

    if (target < numPrograms)
    {
        sounds.chooseProgram (target);
        soundChanged();
        return juce::Result::ok();
    }

    return loadOwnSound (ownSounds[(size_t) (target - numPrograms)]);
}

void SoundSelector::stepAndTell (int delta)
{
    tellFailure ("Klang nicht geladen", stepBy (delta));
}

bool SoundSelector::keyPressed (const juce::KeyPress& key)
{
    // Keys the focused segment leaves alone come here: the arrows step, wherever the focus is
    // in the bar.
    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        stepAndTell (-1);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        stepAndTell (1);
        return true;
    }

    return false;
}

//==============================================================================
juce::Result SoundSelector::saveAs (const juce::String& name, bool overwrite)
{
    const auto result = sounds.saveOwnSound (name, overwrite);
    refresh();
    return result;
}

juce::Result SoundSelector::renameTo (const juce::String& name, bool overwrite)
{
    if (! sounds.isOwnSound())
        return juce::Result::fail (GermanText::of ("Nur ein eigener Klang lässt sich umbenennen."));

    const auto result = sounds.renameOwnSound (sounds.getSoundName(), name, overwrite);
    refresh();
    return result;
}

juce::Result SoundSelector::deleteCurrent()
{
    if (! sounds.isOwnSound())
        return juce::Result::fail (GermanText::of ("Nur ein eigener Klang lässt sich löschen."));

    const auto result = sounds.deleteOwnSound (sounds.getSoundName());
    refresh();
    return result;
}

//==============================================================================
void SoundSelector::askToSaveAs()
{
    askForName (false, {}, sounds.getSoundName(), {});
}

void SoundSelector::askToRename()
{
    if (! sounds.isOwnSound())
        return;

    const auto name = sounds.getSoundName();
    askForName (true, name, name, {});
}

void SoundSelector::askToDelete()
{
    if (! sounds.isOwnSound())
        return;

    // The sound the musician was asked about goes, even when another came into use meanwhile.
    const auto name = sounds.getSoundName();
    auto window =
        makeDialog (GermanText::of ("Klang löschen"), GermanText::quoted (name) + GermanText::of (" löschen?"),
                    juce::MessageBoxIconType::QuestionIcon);
    window->addButton (GermanText::of ("Löschen"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (std::move (window),
                [this, name] (int result, juce::AlertWindow&)
                {
                    if (result != 1)
                        return;

                    const auto deleted = sounds.deleteOwnSound (name);
                    refresh();
                    tellFailure (GermanText::of ("Klang nicht gelöscht"), deleted);
                });
}

void SoundSelector::askForName (bool renaming, const juce::String& from, const juce::String& proposal,
                                const juce::String& problem)
{
    const auto prompt =
        renaming ? GermanText::quoted (from) + " umbenennen in:" : juce::String ("Speichern unter dem Namen:");
    auto window = makeDialog (
        renaming ? "Klang umbenennen" : "Klang speichern", problem.isNotEmpty() ? problem + "\n" + prompt : prompt,
        problem.isNotEmpty() ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::NoIcon);
    window->addTextEditor (nameField, proposal, "Name");
    window->addButton (renaming ? "Umbenennen" : "Speichern", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (std::move (window),
                [this, renaming, from] (int result, juce::AlertWindow& closed)
                {
                    if (result == 1)
                        nameEntered (renaming, from, closed.getTextEditorContents (nameField));
                });

    // What the musician types goes into the field at once and replaces the proposal: the field
    // has the focus, its text selected. Left to itself the dialog gives the focus to its first
    // button, and the typed name would go nowhere.
    if (auto* field = dialog->getTextEditor (nameField))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void SoundSelector::nameEntered (bool renaming, const juce::String& from, const juce::String& enteredText)
{
    const auto name = enteredText.trim();
    const auto check = OwnSounds::checkName (name);

    // A name that cannot be: the dialog comes back with what is wrong, the name as typed.
    if (check.failed())
    {
        askForName (renaming, from, enteredText, check.getErrorMessage());
        return;
    }

    // Renamed to the name it has: nothing to do.
    if (renaming && name == from)
        return;

    // A factory sound's name, in any letter case, would stand twice in the menu and the
    // renderer's list, and the renderer's --sound plays the factory sound by it: asked first.
    if (SoundLibrary::findProgram (name).has_value())
    {
        askToShareAFactoryName (renaming, from, name);
        return;
    }

    nameConfirmed (renaming, from, name);
}

void SoundSelector::askToShareAFactoryName (bool renaming, const juce::String& from, const juce::String& name)
{
    auto window = makeDialog (renaming ? "Klang umbenennen" : "Klang speichern",
                              GermanText::quoted (name) +
                                  GermanText::of (" ist der Name eines Werksklangs. Den eigenen Klang trotzdem so "
                                                  "nennen?"),
                              juce::MessageBoxIconType::QuestionIcon);
    window->addButton (GermanText::of ("Trotzdem"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (std::move (window),
                [this, renaming, from, name] (int result, juce::AlertWindow&)
                {
                    if (result == 1)
                        nameConfirmed (renaming, from, name);
                });
}

void SoundSelector::nameConfirmed (bool renaming, const juce::String& from, const juce::String& name)
{
    if (sounds.getOwnSounds().exists (name))
    {
        askToOverwrite (renaming, from, name);
        return;
    }

    saveOrRename (renaming, from, name, false);
}

void SoundSelector::askToOverwrite (bool renaming, const juce::String& from, const juce::String& name)
{
    auto window = makeDialog (renaming ? "Klang umbenennen" : "Klang speichern",
                              GermanText::quoted (name) + GermanText::of (" gibt es schon. Überschreiben?"),
                              juce::MessageBoxIconType::QuestionIcon);
    window->addButton (GermanText::of ("Überschreiben"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (std::move (window),
                [this, renaming, from, name] (int result, juce::AlertWindow&)
                {
                    if (result == 1)
                        saveOrRename (renaming, from, name, true);
                });
}

void SoundSelector::saveOrRename (bool renaming, const juce::String& from, const juce::String& name, bool overwrite)
{
    if (! renaming)
    {
        tellFailure ("Klang nicht gespeichert", saveAs (name, overwrite));
        return;
    }

    // The sound the musician was asked about is renamed, even when another came into use meanwhile.
    const auto renamed = sounds.renameOwnSound (from, name, overwrite);
    refresh();
    tellFailure ("Klang nicht umbenannt", renamed);
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> SoundSelector::makeDialog (const juce::String& title, const juce::String& message,
                                                              juce::MessageBoxIconType icon)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, icon, this);
    window->setLookAndFeel (&getLookAndFeel());
    return window;
}

void SoundSelector::openDialog (std::unique_ptr<juce::AlertWindow> window,
                                std::function<void (int result, juce::AlertWindow& closed)> whenClosed)
{
    // A dialog still open goes: the musician has asked for another thing.
    dialog = std::move (window);
    const auto number = ++dialogsOpened;

    auto answered = [safeThis = juce::Component::SafePointer<SoundSelector> (this), number,
                     callback = std::move (whenClosed)] (int result)
    {
        // The selector went, and its dialog with it, or this dialog made way for another.
        if (safeThis == nullptr || safeThis->dialogsOpened != number || safeThis->dialog == nullptr)
            return;

        // Kept until its answer is read, and gone when this returns; a dialog the answer opens (a
        // name asked for again, a warning) takes its place.
        const std::unique_ptr<juce::AlertWindow> closed (std::move (safeThis->dialog));

        if (callback != nullptr)
            callback (result, *closed);
    };

    dialog->enterModalState (true, juce::ModalCallbackFunction::create (std::move (answered)), false);
}

void SoundSelector::tellFailure (const juce::String& title, const juce::Result& result)
{
    if (result.wasOk())
        return;

    auto window = makeDialog (title, result.getErrorMessage(), juce::MessageBoxIconType::WarningIcon);
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    openDialog (std::move (window), nullptr);
}
