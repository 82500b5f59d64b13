#include "editor/SoundSelector.h"

#include "processor/GermanText.h"
#include "processor/OwnSounds.h"
#include "processor/SoundLibrary.h"

namespace editor
{

// The sound selector's naming: saving under a name, renaming, deleting, and the dialogs that ask.

namespace
{
    /** The text field of the name dialogs. */
    const char* const nameField = "name";
} // namespace

juce::Result SoundSelector::saveAs (const juce::String& name, bool overwrite)
{
    const auto result = sounds.saveOwnSound (name, overwrite);
    refresh();
    return result;
}

juce::Result SoundSelector::renameTo (const juce::String& name, bool overwrite)
{
    if (! sounds.isOwnSound())
        return juce::Result::fail (processor::GermanText::of ("Nur ein eigener Klang lässt sich umbenennen."));

    const auto result = sounds.renameOwnSound (sounds.getSoundName(), name, overwrite);
    refresh();
    return result;
}

juce::Result SoundSelector::deleteCurrent()
{
    if (! sounds.isOwnSound())
        return juce::Result::fail (processor::GermanText::of ("Nur ein eigener Klang lässt sich löschen."));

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
    auto window = makeDialog (processor::GermanText::of ("Klang löschen"),
                              processor::GermanText::quoted (name) + processor::GermanText::of (" löschen?"),
                              juce::MessageBoxIconType::QuestionIcon);
    window->addButton (processor::GermanText::of ("Löschen"), 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Abbrechen", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openDialog (std::move (window),
                [this, name] (int result, juce::AlertWindow&)
                {
                    if (result != 1)
                        return;

                    const auto deleted = sounds.deleteOwnSound (name);
                    refresh();
                    tellFailure (processor::GermanText::of ("Klang nicht gelöscht"), deleted);
                });
}

void SoundSelector::askForName (bool renaming, const juce::String& from, const juce::String& proposal,
                                const juce::String& problem)
{
    const auto prompt = renaming ? processor::GermanText::quoted (from) + " umbenennen in:"
                                 : juce::String ("Speichern unter dem Namen:");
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
    const auto check = processor::OwnSounds::checkName (name);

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
    if (processor::SoundLibrary::findProgram (name).has_value())
    {
        askToShareAFactoryName (renaming, from, name);
        return;
    }

    nameConfirmed (renaming, from, name);
}

void SoundSelector::askToShareAFactoryName (bool renaming, const juce::String& from, const juce::String& name)
{
    auto window =
        makeDialog (renaming ? "Klang umbenennen" : "Klang speichern",
                    processor::GermanText::quoted (name) +
                        processor::GermanText::of (" ist der Name eines Werksklangs. Den eigenen Klang trotzdem so "
                                                   "nennen?"),
                    juce::MessageBoxIconType::QuestionIcon);
    window->addButton (processor::GermanText::of ("Trotzdem"), 1, juce::KeyPress (juce::KeyPress::returnKey));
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
    auto window =
        makeDialog (renaming ? "Klang umbenennen" : "Klang speichern",
                    processor::GermanText::quoted (name) + processor::GermanText::of (" gibt es schon. Überschreiben?"),
                    juce::MessageBoxIconType::QuestionIcon);
    window->addButton (processor::GermanText::of ("Überschreiben"), 1, juce::KeyPress (juce::KeyPress::returnKey));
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
} // namespace editor
