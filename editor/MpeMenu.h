#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace processor
{
class MpeSettings;
}

namespace editor
{

/** The MPE switch, the last section of the sound menu: under the heading "MPE – Ausdruck je
    Taste", how the keys' own expression arrives. "Automatisch" plays MPE where the controller
    announces its zones (and says so while it does), "Immer an" plays it for a controller that does
    not, "Aus" never; the mode in force is ticked. The menu it is added to hands its choice back. */
class MpeMenu final
{
public:
    /** Its entries, counted from the first result number the menu it is added to gives it. */
    enum Item
    {
        automaticItem,
        onItem,
        offItem,
        numItems
    };

    explicit MpeMenu (processor::MpeSettings& settingsToSwitch);

    /** Adds the switch as a section at the end of `menu`, the mode in force ticked, its entries
        numbered from firstItemId on. */
    void addTo (juce::PopupMenu& menu, int firstItemId) const;

    /** Switches to the mode of one of its entries (numbered from firstItemId on, as it was added)
        and returns true; any other entry it leaves alone and returns false. */
    bool choose (int itemId, int firstItemId);

private:
    processor::MpeSettings& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MpeMenu)
};
} // namespace editor
