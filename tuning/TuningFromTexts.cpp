/*
 * Joins the two parsers and tuningFromScale() into one step from text to named tuning. Each stage
 * runs only if the one before it succeeded, and the first error is passed on with its line number,
 * prefixed with the text it came from when a parser reported it.
 */
#include "tuning/TuningFromTexts.h"

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningFromScale.h"

#include <optional>
#include <utility>

namespace schluerf
{
namespace
{
    std::string_view withoutBlanksAround (std::string_view text) noexcept
    {
        constexpr std::string_view blanks = " \t\n\v\f\r";
        const auto first = text.find_first_not_of (blanks);
        if (first == std::string_view::npos)
            return {};
        return text.substr (first, text.find_last_not_of (blanks) - first + 1);
    }

    TuningResult<NamedTuning> failure (int line, std::string message)
    {
        return { std::nullopt, { line, std::move (message) } };
    }
} // namespace

TuningResult<NamedTuning> tuningFromTexts (std::string_view scaleText, std::string_view mappingText)
{
    // Only a text of length zero counts as absent; one made of blanks still goes to its parser.
    if (scaleText.empty() && mappingText.empty())
        return { NamedTuning{ Tuning(), equalTemperamentName }, {} };

    const auto scale =
        ! scaleText.empty() ? parseScalaScale (scaleText) : TuningResult<ScalaScale>{ equalTemperamentScale(), {} };
    if (! scale.ok())
        return failure (scale.error.line, "Skala: " + scale.error.message);

    std::optional<KeyboardMapping> mapping;
    if (! mappingText.empty())
    {
        auto parsed = parseKeyboardMapping (mappingText);
        if (! parsed.ok())
            return failure (parsed.error.line, "Tastenbelegung: " + parsed.error.message);
        mapping = std::move (parsed.value);
    }

    // The pointer refers to the local mapping, which outlives the call.
    auto tuning = tuningFromScale (*scale.value, mapping ? &*mapping : nullptr);
    if (! tuning.ok())
        return failure (tuning.error.line, std::move (tuning.error.message));

    std::string name (withoutBlanksAround (scale.value->description));
    // Tested before the description, because the built-in equal scale has one of its own that
    // would otherwise become the name.
    if (scaleText.empty())
        name = "Gleichstufig, eigene Tastenbelegung";
    else if (name.empty())
        name = "Eigene Skala";

    return { NamedTuning{ *tuning.value, std::move (name) }, {} };
}

} // namespace schluerf
