#include "tuning/ScalaScale.h"

#include "tuning/TuningText.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace schluerf
{

namespace
{
    constexpr std::string_view notAPitch = "Das ist weder ein Cent-Wert (wie 701.955) noch ein Verhältnis (wie 3/2).";

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    /** The pitch at the start of a word. Whatever follows the number is a remark, even without a
        space before it, as scales in the wild write it: "21/20!C#", "1091.! B", "701.955c". */
    std::string_view pitchPrefix (std::string_view word) noexcept
    {
        std::size_t end = 0;
        if (end < word.size() && (word[end] == '+' || word[end] == '-'))
            ++end;
        while (end < word.size() && isDigit (word[end]))
            ++end;

        if (end < word.size() && word[end] == '.')
        {
            ++end;
            while (end < word.size() && isDigit (word[end]))
                ++end;
        }
        else if (end < word.size() && word[end] == '/')
        {
            ++end;
            if (end < word.size() && (word[end] == '+' || word[end] == '-'))
                ++end;
            while (end < word.size() && isDigit (word[end]))
                ++end;
        }
        // A decimal comma or an exponent is part of a number that is not written as the format
        // wants it, not a remark: "701,955" is no ratio of 701.
        if (end + 1 < word.size() && (word[end] == ',' || word[end] == 'e' || word[end] == 'E') &&
            (isDigit (word[end + 1]) || word[end + 1] == '+' || word[end + 1] == '-'))
            return {};

        return word.substr (0, end);
    }

    /** The cents of one pitch word, or the reason why it is none. */
    std::optional<std::string_view> readPitch (std::string_view word, double& cents)
    {
        word = pitchPrefix (word);

        if (word.find ('.') != std::string_view::npos)
        {
            switch (readDecimal (word, cents))
            {
                case NumberRead::ok:
                    break;
                case NumberRead::tooBig:
                    return "Der Cent-Wert ist zu groß (höchstens 1000000).";
                default:
                    return notAPitch;
            }

            if (std::abs (cents) > ScalaScale::maxAbsCents)
                return "Der Cent-Wert ist zu groß (höchstens 1000000).";

            return std::nullopt;
        }

        const auto slash = word.find ('/');
        const auto numeratorWord = word.substr (0, slash);
        const auto denominatorWord = slash == std::string_view::npos ? std::string_view ("1") : word.substr (slash + 1);

        std::int64_t numerator = 0, denominator = 0;
        const auto numeratorRead = readWholeNumber (numeratorWord, numerator);
        const auto denominatorRead = readWholeNumber (denominatorWord, denominator);

        if (numeratorRead == NumberRead::notANumber || denominatorRead == NumberRead::notANumber)
            return notAPitch;

        // Too big before positive: a number beyond 64 bits has no value to compare with 0.
        if (numeratorRead == NumberRead::tooBig || denominatorRead == NumberRead::tooBig)
            return "Die Zahl ist zu groß (höchstens 19 Stellen).";

        if (numeratorRead == NumberRead::negative || denominatorRead == NumberRead::negative || numerator == 0 ||
            denominator == 0)
            return "Das Verhältnis muss positiv sein.";

        cents = 1200.0 * std::log2 (static_cast<double> (numerator) / static_cast<double> (denominator));
        return std::nullopt;
    }

    TuningResult<ScalaScale> failure (int line, std::string_view what)
    {
        TuningResult<ScalaScale> result;
        result.error = tuningErrorAt (line, what);
        return result;
    }
} // namespace

TuningResult<ScalaScale> parseScalaScale (std::string_view text)
{
    TuningText lines (text);
    if (lines.problem())
    {
        TuningResult<ScalaScale> result;
        result.error = *lines.problem();
        return result;
    }

    const auto description = lines.nextNonComment();
    if (! description)
        return failure (lines.lastLineNumber(), "Die Datei endet vor der Beschreibung der Skala.");

    const auto countLine = lines.nextValue();
    if (! countLine)
        return failure (lines.lastLineNumber(), "Die Datei endet vor der Anzahl der Töne.");

    std::int64_t count = 0;
    switch (readWholeNumber (firstWord (countLine->text), count))
    {
        case NumberRead::ok:
            break;
        case NumberRead::negative:
            return failure (countLine->number, "Die Anzahl der Töne darf nicht negativ sein.");
        case NumberRead::tooBig:
            return failure (countLine->number, "Zu viele Töne (höchstens 4096).");
        case NumberRead::notANumber:
            return failure (countLine->number, "Die Anzahl der Töne muss eine ganze Zahl sein.");
    }

    if (count == 0)
        return failure (countLine->number, "Eine Skala braucht mindestens einen Ton.");

    if (count > ScalaScale::maxPitches)
        return failure (countLine->number, "Zu viele Töne (höchstens 4096).");

    ScalaScale scale;
    scale.cents.reserve (static_cast<std::size_t> (count));

    int lastPitchLine = 0;
    for (std::int64_t i = 0; i < count; ++i)
    {
        const auto line = lines.nextValue();
        if (! line)
            return failure (lines.lastLineNumber(), "Die Datei endet nach " + std::to_string (i) + " von " +
                                                        std::to_string (count) + " Tönen.");

        double cents = 0.0;
        if (const auto problem = readPitch (firstWord (line->text), cents))
            return failure (line->number, *problem);

        scale.cents.push_back (cents);
        lastPitchLine = line->number;
    }

    // Whatever follows the last pitch does not belong to the scale and is left alone, as a musician
    // would expect of notes scribbled below it.

    if (! (scale.period() > 0.0))
        return failure (lastPitchLine, "Der letzte Ton (die Periode) muss höher als 1/1 sein.");

    // The description as a musician reads it: Latin-1 as older files have it, control bytes
    // shown as spaces.
    const auto shown = displayLine (description->text);
    const auto start = shown.find_first_not_of (' ');
    const auto end = shown.find_last_not_of (' ');
    if (start != std::string::npos)
        scale.description = shown.substr (start, end - start + 1);

    TuningResult<ScalaScale> result;
    result.value = std::move (scale);
    return result;
}

ScalaScale equalTemperamentScale()
{
    ScalaScale scale;
    scale.description = "12 gleiche Stufen";
    for (int step = 1; step <= 12; ++step)
        scale.cents.push_back (100.0 * step);
    return scale;
}

} // namespace schluerf
