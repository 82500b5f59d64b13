#include "editor/MpeMenu.h"

#include "processor/GermanText.h"
#include "processor/MpeSettings.h"

namespace editor
{

MpeMenu::MpeMenu (MpeSettings& settingsToSwitch)
    : settings (settingsToSwitch)
{
}

void MpeMenu::addTo (juce::PopupMenu& menu, int firstItemId) const
{
    // How the keys' own expression arrives: MPE where the controller announces its zones, always
    // (for a controller that does not), or never.
    const auto mode = settings.getMode();
    menu.addSeparator();
    menu.addSectionHeader (GermanText::of ("MPE – Ausdruck je Taste"));
    menu.addItem (firstItemId + automaticItem,
                  GermanText::of (mode == MpeInput::Mode::automatic && settings.isActive()
                                      ? "Automatisch (spielt gerade MPE)"
                                      : "Automatisch"),
                  true, mode == MpeInput::Mode::automatic);
    menu.addItem (firstItemId + onItem, GermanText::of ("Immer an"), true, mode == MpeInput::Mode::on);
    menu.addItem (firstItemId + offItem, GermanText::of ("Aus"), true, mode == MpeInput::Mode::off);
}

bool MpeMenu::choose (int itemId, int firstItemId)
{
    switch (itemId - firstItemId)
    {
        case automaticItem:
            settings.setMode (MpeInput::Mode::automatic);
            return true;
        case onItem:
            settings.setMode (MpeInput::Mode::on);
            return true;
        case offItem:
            settings.setMode (MpeInput::Mode::off);
            return true;
        default:
            return false;
    }
}
} // namespace editor
