#include "editor/MpeMenu.h"

#include "processor/GermanText.h"
#include "processor/SchluerforgelProcessor.h"

MpeMenu::MpeMenu (SchluerforgelProcessor& processorToSwitch)
    : processor (processorToSwitch)
{
}

void MpeMenu::addTo (juce::PopupMenu& menu) const
{
    // How the keys' own expression arrives: MPE where the controller announces its zones, always
    // (for a controller that does not), or never.
    const auto mode = processor.getMpeMode();
    menu.addSeparator();
    menu.addSectionHeader (GermanText::of ("MPE – Ausdruck je Taste"));
    menu.addItem (automaticItem,
                  GermanText::of (mode == MpeInput::Mode::automatic && processor.isMpeActive()
                                      ? "Automatisch (spielt gerade MPE)"
                                      : "Automatisch"),
                  true, mode == MpeInput::Mode::automatic);
    menu.addItem (onItem, GermanText::of ("Immer an"), true, mode == MpeInput::Mode::on);
    menu.addItem (offItem, GermanText::of ("Aus"), true, mode == MpeInput::Mode::off);
}

bool MpeMenu::choose (int itemId)
{
    switch (itemId)
    {
        case automaticItem:
            processor.setMpeMode (MpeInput::Mode::automatic);
            return true;
        case onItem:
            processor.setMpeMode (MpeInput::Mode::on);
            return true;
        case offItem:
            processor.setMpeMode (MpeInput::Mode::off);
            return true;
        default:
            return false;
    }
}
