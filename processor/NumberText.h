#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

/** Reads a finite number at the start of a text (after leading white space), always with a point
    as the decimal separator, whatever the locale of the host. On success `rest` holds what follows
    the number, untouched; nothing is returned for no number, an overflow or a value that is not
    finite. */
inline std::optional<double> readLeadingNumber (const juce::String& text, juce::String& rest)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty())
        return {};

    const char* start = trimmed.toRawUTF8();
    const char* const end = start + trimmed.getNumBytesAsUTF8();

    // A plus sign is allowed, as people write "+3 dB"; from_chars takes only the minus sign.
    if (*start == '+' && end - start > 1 && start[1] != '-')
        ++start;

    double number = 0.0;
    const auto [afterNumber, error] = std::from_chars (start, end, number);

    if (error != std::errc() || ! std::isfinite (number))
        return {};

    rest = juce::String::fromUTF8 (afterNumber, static_cast<int> (end - afterNumber));
    return number;
}
