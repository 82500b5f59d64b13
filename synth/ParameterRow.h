#pragma once

#include "instrument/Parameters.h"
#include "synth/Instrument.h"

#include <string>

namespace schluerf
{

/** The instrument's parameters as a row of plain values in the table's order (the order hosts
    see them), and what the row sets: the voices' sound, the cellar and the output level, as the
    plug-in's processor reads its parameters at the start of every block. The table itself (IDs,
    names, ranges, texts, the factory sounds) is the instrument unit's; this reads it. */
class ParameterRow
{
public:
    /** Every parameter at its default, as the plug-in holds it before anything was set. */
    ParameterRow();

    /** Sets a parameter as a host control sets the plug-in's: kept within its range and on its
        steps, and passed through the host's 0..1 scale as the plug-in does. An index outside the
        table or a value that is not a number changes nothing. */
    void set (int index, float plainValue) noexcept;

    /** Sets a parameter to exactly this value (as a plug-in's parameter already holds it). */
    void setExact (int index, float plainValue) noexcept;

    /** The value of a parameter; 0 outside the table. */
    float get (int index) const noexcept;

    /** What the row sets. */
    InstrumentSettings settings() const noexcept;

    // The table, for the page: texts are UTF-8 and live as long as the program; an index
    // outside the table gives "" or 0 (NaN for the skew centre).
    static int count() noexcept;
    static const char* id (int index) noexcept;
    static const char* name (int index) noexcept;
    static const char* caption (int index) noexcept;
    static const char* tooltip (int index) noexcept;
    static float minimum (int index) noexcept;
    static float maximum (int index) noexcept;
    static float interval (int index) noexcept;
    static float skewCentre (int index) noexcept; // NaN: linear
    static float defaultValue (int index) noexcept;
    static int choiceCount (int index) noexcept; // 0 for a knob
    static const char* choice (int index, int choice) noexcept;
    /** What a choice's button says when the pointer rests on it, and the line the window shows
        while the choice is made ("" for none). */
    static const char* choiceTooltip (int index, int choice) noexcept;
    static const char* choiceHint (int index, int choice) noexcept;
    static std::string text (int index, float plainValue);

    /** The programs: 0 "Standard", then the factory sounds. */
    static int programCount() noexcept;
    static const char* programName (int program) noexcept;
    static float programValue (int program, int index) noexcept;

private:
    schluerf::Parameters::Values values;
};

} // namespace schluerf
