/*
 * Builds the menu section that shows the MPE mode and turns a chosen result number back into a
 * mode change. The mode lives in the settings passed in by reference, which must outlive this
 * object; addTo() reads them and choose() writes them, so both need the same firstItemId.
 */
#include "editor/MpeMenu.h"

#include "processor/GermanText.h"
#include "processor/MpeSettings.h"

namespace editor
{

MpeMenu::MpeMenu (processor::MpeSettings& settingsToSwitch)
    : settings (settingsToSwitch)
{
}

// firstItemId must be above 0, since JUCE returns 0 for a dismissed menu.
void MpeMenu::addTo (juce::PopupMenu& menu, int firstItemId) const
{
    // How the keys' own expression arrives: MPE where the controller announces its zones, always
    // (for a controller that does not), or never.
    const auto mode = settings.getMode();
    menu.addSeparator();
    menu.addSectionHeader (processor::GermanText::of ("MPE – Ausdruck je Taste"));
    // The label and tick are fixed when the menu is built, so a later change shows only in a newly
    // built menu.
    menu.addItem (firstItemId + automaticItem,
                  processor::GermanText::of (mode == processor::MpeInput::Mode::automatic && settings.isActive()
                                                 ? "Automatisch (spielt gerade MPE)"
                                                 : "Automatisch"),
                  true, mode == processor::MpeInput::Mode::automatic);
    menu.addItem (firstItemId + onItem, processor::GermanText::of ("Immer an"), true,
                  mode == processor::MpeInput::Mode::on);
    menu.addItem (firstItemId + offItem, processor::GermanText::of ("Aus"), true,
                  mode == processor::MpeInput::Mode::off);
}

bool MpeMenu::choose (int itemId, int firstItemId)
{
    // With firstItemId 100, result 101 gives 1, onItem; 103 or 0 matches no case and changes
    // nothing.
    switch (itemId - firstItemId)
    {
        case automaticItem:
            settings.setMode (processor::MpeInput::Mode::automatic);
            return true;
        case onItem:
            settings.setMode (processor::MpeInput::Mode::on);
            return true;
        case offItem:
            settings.setMode (processor::MpeInput::Mode::off);
            return true;
        default:
            return false;
    }
}
} // namespace editor
