/*
 * Turns the text of a keyboard mapping into a KeyboardMapping, or into an error that names a line.
 * The values have no labels, so their order alone gives them meaning: size, first, last and middle
 * key, reference key, its frequency, the octave degree, then one entry for each key of the
 * pattern. Reading stops at the first problem, and a mapping is handed out only after all checks
 * have passed.
 */
#include "tuning/KeyboardMapping.h"

#include "tuning/TuningText.h"

#include <cstdint>
#include <string>
#include <utility>

namespace schluerf
{

namespace
{
    TuningResult<KeyboardMapping> failure (int line, std::string_view what)
    {
        TuningResult<KeyboardMapping> result;
        result.error = tuningErrorAt (line, what);
        return result;
    }

    /** A field of the mapping's head: what it is called, and how to say "before it". */
    struct Field
    {
        // Both are complete German phrases, since article and case differ from field to field: the
        // name opens a sentence, the other follows "Die Datei endet".
        const char* name;
        const char* before;
    };

    constexpr Field sizeField{ "Die Größe der Belegung", "vor der Größe der Belegung" };
    constexpr Field firstKeyField{ "Die erste Taste", "vor der ersten Taste" };
    constexpr Field lastKeyField{ "Die letzte Taste", "vor der letzten Taste" };
    constexpr Field middleKeyField{ "Die mittlere Taste", "vor der mittleren Taste" };
    constexpr Field referenceKeyField{ "Die Bezugstaste", "vor der Bezugstaste" };
    constexpr Field frequencyField{ "Die Bezugsfrequenz", "vor der Bezugsfrequenz" };
    constexpr Field octaveField{ "Die Oktavstufe", "vor der Oktavstufe" };

    /** Reads the next value line of the head as a whole number within low..high. */
    std::optional<TuningError> readWhole (TuningText& lines, const Field& field, std::int64_t low, std::int64_t high,
                                          std::int64_t& value, int& lineNumber)
    {
        // At the end of the text there is no line to blame, so the error points at the last one.
        const auto line = lines.nextValue();
        if (! line)
            return tuningErrorAt (lines.lastLineNumber(), std::string ("Die Datei endet ") + field.before + ".");

        lineNumber = line->number;
        const std::string name (field.name);
        const auto range = std::to_string (low) + " und " + std::to_string (high);
        switch (readWholeNumber (firstWord (line->text), value))
        {
            case NumberRead::ok:
                break;
            case NumberRead::notANumber:
                return tuningErrorAt (line->number, name + " muss eine ganze Zahl sein.");
            case NumberRead::negative:
            case NumberRead::tooBig:
                return tuningErrorAt (line->number, name + " muss zwischen " + range + " liegen.");
        }

        // A number that reads well can still be out of range: 200 for a key passes the switch and
        // is refused here against 0 to 127.
        if (value < low || value > high)
            return tuningErrorAt (line->number, name + " muss zwischen " + range + " liegen.");

        return std::nullopt;
    }
} // namespace

TuningResult<KeyboardMapping> parseKeyboardMapping (std::string_view text)
{
    TuningText lines (text);
    // The text can be refused as a whole before any value is read; that error is passed on
    // unchanged.
    if (lines.problem())
    {
        TuningResult<KeyboardMapping> result;
        result.error = *lines.problem();
        return result;
    }

    KeyboardMapping mapping;
    // The numbers are read as 64-bit values and narrowed only after their range checks.
    std::int64_t size = 0, firstKey = 0, lastKey = 0, middleKey = 0, referenceKey = 0, octaveDegree = 0;
    int line = 0;

    if (auto problem = readWhole (lines, sizeField, 0, KeyboardMapping::maxSize, size, line))
        return { std::nullopt, std::move (*problem) };

    if (auto problem = readWhole (lines, firstKeyField, 0, 127, firstKey, line))
        return { std::nullopt, std::move (*problem) };

    if (auto problem = readWhole (lines, lastKeyField, 0, 127, lastKey, line))
        return { std::nullopt, std::move (*problem) };

    // Equal keys are allowed and give a range of one key. The check has to come before the next
    // read, while line still belongs to the last key.
    if (lastKey < firstKey)
        return failure (line, "Die letzte Taste (" + std::to_string (lastKey) + ") liegt unter der ersten (" +
                                  std::to_string (firstKey) + ").");

    if (auto problem = readWhole (lines, middleKeyField, 0, 127, middleKey, line))
        return { std::nullopt, std::move (*problem) };

    if (auto problem = readWhole (lines, referenceKeyField, 0, 127, referenceKey, line))
        return { std::nullopt, std::move (*problem) };

    const auto frequencyLine = lines.nextValue();
    if (! frequencyLine)
        return failure (lines.lastLineNumber(), std::string ("Die Datei endet ") + frequencyField.before + ".");

    double frequency = 0.0;
    switch (readDecimal (firstWord (frequencyLine->text), frequency))
    {
        case NumberRead::ok:
            break;
        case NumberRead::tooBig:
            return failure (frequencyLine->number, "Die Bezugsfrequenz ist zu groß.");
        default:
            return failure (frequencyLine->number, "Die Bezugsfrequenz muss eine Zahl in Hz sein (wie 440.0).");
    }

    // Written as a negation so that a NaN, which fails every comparison, is refused along with 0.
    if (! (frequency > 0.0))
        return failure (frequencyLine->number, "Die Bezugsfrequenz muss größer als 0 Hz sein.");

    if (auto problem = readWhole (lines, octaveField, 0, KeyboardMapping::maxDegree, octaveDegree, line))
        return { std::nullopt, std::move (*problem) };

    mapping.size = static_cast<int> (size);
    mapping.firstKey = static_cast<int> (firstKey);
    mapping.lastKey = static_cast<int> (lastKey);
    mapping.middleKey = static_cast<int> (middleKey);
    mapping.referenceKey = static_cast<int> (referenceKey);
    mapping.referenceFrequency = frequency;
    mapping.octaveDegree = static_cast<int> (octaveDegree);
    // The size has been checked against maxSize, so the text cannot ask for an unbounded
    // reservation.
    mapping.map.reserve (static_cast<std::size_t> (size));

    // Runs parallel to the map: the same index gives an entry's degree and the line it stood on,
    // which the check of the reference key needs for its message.
    std::vector<int> entryLines;
    entryLines.reserve (static_cast<std::size_t> (size));

    // Exactly as many entries as the size are required. If 12 are announced and the text ends
    // after 5, i is 5 and the message says 5 of 12. A size of 0 reads none and leaves the map
    // empty.
    for (int i = 0; i < mapping.size; ++i)
    {
        const auto entryLine = lines.nextValue();
        if (! entryLine)
            return failure (lines.lastLineNumber(), "Die Datei endet nach " + std::to_string (i) + " von " +
                                                        std::to_string (mapping.size) + " Tasten der Belegung.");

        const auto word = firstWord (entryLine->text);
        std::int64_t degree = 0;
        // An x in either case marks a key without a tone and is stored as the unmapped value,
        // bypassing the number checks.
        if (word == "x" || word == "X")
            degree = KeyboardMapping::unmapped;
        else
        {
            switch (readWholeNumber (word, degree))
            {
                case NumberRead::ok:
                    break;
                case NumberRead::negative:
                    return failure (entryLine->number, "Eine Stufe der Skala darf nicht negativ sein.");
                case NumberRead::tooBig:
                    return failure (entryLine->number, "Die Stufe ist zu groß (höchstens 1000000).");
                case NumberRead::notANumber:
                    return failure (entryLine->number,
                                    "Hier gehört eine Stufe der Skala hin, oder x für eine stumme Taste.");
            }

            // Reading the number successfully does not prove that it is within the mapping's own
            // limit.
            if (degree > KeyboardMapping::maxDegree)
                return failure (entryLine->number, "Die Stufe ist zu groß (höchstens 1000000).");
        }

        mapping.map.push_back (static_cast<int> (degree));
        entryLines.push_back (entryLine->number);
    }

    // Lines after the last entry do not belong to the mapping and are left alone.

    if (mapping.size > 0)
    {
        // The pattern starts at the middle key and repeats in both directions, so the distance is
        // wrapped into 0..size-1. In C++ the remainder of a negative number is not positive, hence
        // the added size: with size 12, middle key 60 and reference key 57, -3 becomes 9. Size 0
        // must stay outside this block, as it would divide by zero.
        const int i = mapping.referenceKey - mapping.middleKey;
        const int entry = ((i % mapping.size) + mapping.size) % mapping.size;
        // The frequency is given for the reference key, so that key must have a degree. The error
        // names the line of the x, not the line of the reference key.
        if (mapping.map[static_cast<std::size_t> (entry)] == KeyboardMapping::unmapped)
            return failure (entryLines[static_cast<std::size_t> (entry)],
                            "Die Bezugstaste " + std::to_string (mapping.referenceKey) +
                                " fällt auf dieses x; sie muss einen Ton haben.");
    }

    TuningResult<KeyboardMapping> result;
    result.value = std::move (mapping);
    return result;
}

} // namespace schluerf
