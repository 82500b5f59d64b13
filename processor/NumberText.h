#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

/** Reads a finite number at the start of a text (after leading white space). On success `rest`
    holds what follows the number, untouched; nothing is returned for no number, an overflow or
    a value that is not finite. */
inline std::optional<double> readLeadingNumber (const juce::String& text, juce::String& rest)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod (start, &end);

    if (end == start || errno == ERANGE || ! std::isfinite (number))
        return {};

    rest = juce::String::fromUTF8 (end);
    return number;
}
