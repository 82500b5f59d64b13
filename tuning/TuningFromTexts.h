#pragma once

#include "tuning/Tuning.h"
#include "tuning/TuningResult.h"

#include <string>
#include <string_view>

namespace schluerf
{

/** A tuning as the musician sees it: where every key sounds and what the instrument calls it. */
struct NamedTuning
{
    Tuning tuning;
    std::string name; // UTF-8
};

/** What equal temperament is called. */
inline constexpr const char* equalTemperamentName = "Gleichstufig";

/** The tuning a Scala scale's and a keyboard mapping's texts describe, as the musician hands them
    to the instrument: without either text, equal temperament; without a mapping the scale lies
    from middle C; a mapping alone lays out twelve equal steps.

    The name is the scale's description without the blanks around it, or "Eigene Skala" for a
    scale without one, "Gleichstufig, eigene Tastenbelegung" for a mapping alone and
    "Gleichstufig" without either. An error names the text at fault ("Skala: Zeile 3: …",
    "Tastenbelegung: …") or says why the two make no tuning. */
TuningResult<NamedTuning> tuningFromTexts (std::string_view scaleText, std::string_view mappingText);

} // namespace schluerf
