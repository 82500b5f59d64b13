#include "editor/TuningButton.h"

#include "processor/GermanText.h"
#include "processor/TuningFile.h"
#include "processor/TuningState.h"

namespace editor
{

TuningButton::TuningButton (processor::TuningState& tuningToSet)
    : tuning (tuningToSet)
{
    setTooltip (tooltipText());
    onClick = [this] { showMenu(); };
    showTuningName();
}

TuningButton::~TuningButton() = default;

juce::String TuningButton::tooltipText()
{
    return "Stimmung: Skala (.scl) und Tastenbelegung (.kbm) laden";
}

void TuningButton::showTuningName()
{
    const auto name = tuning.getTuningName();

    // setButtonText repaints the button, and only the button: the surface under it is copied
    // from the window's cached picture.
    if (name != getButtonText())
        setButtonText (name);
}

juce::Result TuningButton::loadTuningFile (const juce::File& file, FileKind kind)
{
    // The chooser opens next time where the musician found this file, whether it loads or not:
    // the right one most likely lies beside it.
    lastFolder = file.getParentDirectory();

    // The file is refused before it is read when it cannot be a tuning (a folder, too large),
    // and its bytes before they become a text when they are no text at all.
    juce::String fileText;
    const auto reading = processor::TuningFile::read (file, fileText);

    if (reading.failed())
        return reading;

    const auto result = kind == FileKind::mapping ? tuning.loadMapping (fileText) : tuning.loadScale (fileText);

    if (result.wasOk())
        tuningChanged();

    return result;
}

juce::Result TuningButton::loadTuningFile (const juce::File& file)
{
    return loadTuningFile (file, file.hasFileExtension ("kbm") ? FileKind::mapping : FileKind::scale);
}

juce::File TuningButton::getFolderToBrowse() const
{
    return lastFolder.isDirectory() ? lastFolder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::PopupMenu TuningButton::createMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (loadScaleItem, processor::GermanText::of ("Skala laden …"));
    menu.addItem (loadMappingItem, processor::GermanText::of ("Tastenbelegung laden …"));
    menu.addSeparator();
    menu.addItem (equalTemperamentItem, "Gleichstufig (A = 440 Hz)", true, tuning.getTuning().isEqualTemperament());
    return menu;
}

void TuningButton::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                                [safeThis = juce::Component::SafePointer<TuningButton> (this)] (int chosen)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->menuItemChosen (chosen);
                                });
}

void TuningButton::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case loadScaleItem:
            chooseFile (FileKind::scale);
            break;
        case loadMappingItem:
            chooseFile (FileKind::mapping);
            break;
        case equalTemperamentItem:
            tuning.setEqualTemperament();
            tuningChanged();
            break;
        default: // the menu closed without a choice
            break;
    }
}

void TuningButton::chooseFile (FileKind kind)
{
    const bool mapping = kind == FileKind::mapping;

    // A chooser still open from before goes: the musician has asked for another.
    chooser = std::make_unique<juce::FileChooser> (mapping ? juce::String ("Tastenbelegung laden")
                                                           : juce::String ("Skala laden"),
                                                   getFolderToBrowse(), mapping ? "*.kbm" : "*.scl");

    chooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safeThis = juce::Component::SafePointer<TuningButton> (this), kind] (const juce::FileChooser& fc)
        {
            const auto file = fc.getResult();

            // An empty result: the musician cancelled.
            if (safeThis != nullptr && file != juce::File())
                safeThis->loadChosenFile (file, kind);
        });
}

void TuningButton::loadChosenFile (const juce::File& file, FileKind kind)
{
    const auto result = loadTuningFile (file, kind);

    if (result.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Stimmung nicht geladen",
                                                file.getFileName() + ": " + result.getErrorMessage(), {}, this);
}

void TuningButton::tuningChanged()
{
    showTuningName();

    if (onTuningChanged != nullptr)
        onTuningChanged();
}

bool TuningButton::keyPressed (const juce::KeyPress& key)
{
    // Return opens the menu, as it clicks every button; space as well, as on a menu button.
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void TuningButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), shouldDrawButtonAsHighlighted,
                             shouldDrawButtonAsDown);

    // The selectors' font and margins, on one line: a long scale description keeps its size and
    // ends in an ellipsis instead of shrinking or wrapping onto a second line.
    const auto font = lf.getTextButtonFont (*this, getHeight());
    const int sideIndent =
        juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + juce::jmin (getWidth(), getHeight()) / 4);
    const int topIndent = juce::jmin (4, proportionOfHeight (0.3f));

    g.setFont (font);
    g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.drawText (getButtonText(), getLocalBounds().reduced (sideIndent, topIndent), juce::Justification::centred, true);
}
} // namespace editor
