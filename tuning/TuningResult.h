#pragma once

#include <optional>
#include <string>

namespace schluerf
{

/** Why a tuning could not be read or built, in words for the musician (German, like every text
    the instrument shows). line is the 1-based line of the text at fault, or 0 when the text as a
    whole is at fault (empty, too big) or there is no text at all. The message already names the
    line: "Zeile 7: Das Verhältnis muss positiv sein." */
struct TuningError
{
    int line = 0;
    std::string message;
};

/** Either the value that was read or the reason why there is none. */
template <typename Value>
struct TuningResult
{
    std::optional<Value> value;
    TuningError error;

    bool ok() const noexcept { return value.has_value(); }
};

} // namespace schluerf
