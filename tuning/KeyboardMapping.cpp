/*
 * Turns the text of a .kbm file into a KeyboardMapping in one forward pass. A single TuningText
 * serves as the cursor that the head and entry readers advance in turn, so the order of the calls
 * is the order of the lines in the file. A reader returns nothing on success or a German message
 * tied to a line, and the first such problem ends the parse. The reference key can be checked
 * against the map only after the entries are in, which is why their line numbers are collected
 * alongside them.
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
        // Two wordings are kept because the German article changes with its case: name opens a
        // sentence such as "Die erste Taste muss ...", before completes "Die Datei endet vor der
        // ersten Taste."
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
        const auto line = lines.nextValue();
        if (! line)
            return tuningErrorAt (lines.lastLineNumber(), std::string ("Die Datei endet ") + field.before + ".");

        // Handed back so that the caller can still point at this line when a later comparison
        // between fields fails.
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

        // A successful read says only that the text is a whole number. A first key of 200 gets
        // this far and is refused here, with the same message as a number too big to read.
        if (value < low || value > high)
            return tuningErrorAt (line->number, name + " muss zwischen " + range + " liegen.");

        return std::nullopt;
    }

    /** The head's reference frequency, in Hz. */
    std::optional<TuningError> readFrequency (TuningText& lines, double& frequency)
    {
        const auto frequencyLine = lines.nextValue();
        if (! frequencyLine)
            return tuningErrorAt (lines.lastLineNumber(),
                                  std::string ("Die Datei endet ") + frequencyField.before + ".");

        switch (readDecimal (firstWord (frequencyLine->text), frequency))
        {
            case NumberRead::ok:
                break;
            case NumberRead::tooBig:
                return tuningErrorAt (frequencyLine->number, "Die Bezugsfrequenz ist zu groß.");
            default:
                return tuningErrorAt (frequencyLine->number,
                                      "Die Bezugsfrequenz muss eine Zahl in Hz sein (wie 440.0).");
        }

        // Written as a negated comparison so that a NaN would be refused along with 0 and negative
        // values.
        if (! (frequency > 0.0))
            return tuningErrorAt (frequencyLine->number, "Die Bezugsfrequenz muss größer als 0 Hz sein.");

        return std::nullopt;
    }

    /** The head: the mapping's size, its first, last and middle key, the reference key with its
        frequency, and the degree of the formal octave. */
    std::optional<TuningError> readHead (TuningText& lines, KeyboardMapping& mapping)
    {
        // The values stay in 64 bits until their ranges are checked, so the casts to int at the
        // end cannot cut anything off. The mapping is filled only once the whole head has been
        // accepted.
        std::int64_t size = 0, firstKey = 0, lastKey = 0, middleKey = 0, referenceKey = 0, octaveDegree = 0;
        double frequency = 0.0;
        int line = 0;

        if (auto problem = readWhole (lines, sizeField, 0, KeyboardMapping::maxSize, size, line))
            return problem;

        if (auto problem = readWhole (lines, firstKeyField, 0, 127, firstKey, line))
            return problem;

        if (auto problem = readWhole (lines, lastKeyField, 0, 127, lastKey, line))
            return problem;

        // This has to come before the middle key is read, while line still belongs to the last
        // key. Equal keys are allowed and give a range of one key.
        if (lastKey < firstKey)
            return tuningErrorAt (line, "Die letzte Taste (" + std::to_string (lastKey) + ") liegt unter der ersten (" +
                                            std::to_string (firstKey) + ").");

        if (auto problem = readWhole (lines, middleKeyField, 0, 127, middleKey, line))
            return problem;

        if (auto problem = readWhole (lines, referenceKeyField, 0, 127, referenceKey, line))
            return problem;

        if (auto problem = readFrequency (lines, frequency))
            return problem;

        if (auto problem = readWhole (lines, octaveField, 0, KeyboardMapping::maxDegree, octaveDegree, line))
            return problem;

        mapping.size = static_cast<int> (size);
        mapping.firstKey = static_cast<int> (firstKey);
        mapping.lastKey = static_cast<int> (lastKey);
        mapping.middleKey = static_cast<int> (middleKey);
        mapping.referenceKey = static_cast<int> (referenceKey);
        mapping.referenceFrequency = frequency;
        mapping.octaveDegree = static_cast<int> (octaveDegree);
        return std::nullopt;
    }

    /** One entry of the map: a degree of the scale, or x for a silent key. */
    std::optional<TuningError> readEntry (const TuningText::Line& entryLine, std::int64_t& degree)
    {
        const auto word = firstWord (entryLine.text);
        if (word == "x" || word == "X")
        {
            degree = KeyboardMapping::unmapped;
            return std::nullopt;
        }

        switch (readWholeNumber (word, degree))
        {
            case NumberRead::ok:
                break;
            case NumberRead::negative:
                return tuningErrorAt (entryLine.number, "Eine Stufe der Skala darf nicht negativ sein.");
            case NumberRead::tooBig:
                return tuningErrorAt (entryLine.number, "Die Stufe ist zu groß (höchstens 1000000).");
            case NumberRead::notANumber:
                return tuningErrorAt (entryLine.number,
                                      "Hier gehört eine Stufe der Skala hin, oder x für eine stumme Taste.");
        }

        if (degree > KeyboardMapping::maxDegree)
            return tuningErrorAt (entryLine.number, "Die Stufe ist zu groß (höchstens 1000000).");

        return std::nullopt;
    }

    /** The map's entries, as many as the head says, with the line each is on. Lines after the
        last entry do not belong to the mapping and are left alone. */
    std::optional<TuningError> readEntries (TuningText& lines, KeyboardMapping& mapping, std::vector<int>& entryLines)
    {
        // readHead has limited the size to 1024, so a file cannot force a large allocation here by
        // claiming a huge map.
        mapping.map.reserve (static_cast<std::size_t> (mapping.size));
        entryLines.reserve (static_cast<std::size_t> (mapping.size));

        // A linear mapping has size 0: the loop does not run, the map stays empty, and whatever
        // follows the head is ignored.
        for (int i = 0; i < mapping.size; ++i)
        {
            const auto entryLine = lines.nextValue();
            // At this point i is the number of entries already read: a map of 12 that breaks off
            // after 7 is reported as "nach 7 von 12".
            if (! entryLine)
                return tuningErrorAt (lines.lastLineNumber(), "Die Datei endet nach " + std::to_string (i) + " von " +
                                                                  std::to_string (mapping.size) +
                                                                  " Tasten der Belegung.");

            std::int64_t degree = 0;
            if (auto problem = readEntry (*entryLine, degree))
                return problem;

            // Both lists grow together, so an index into the map also finds the line its entry
            // came from. Comments and blank lines between entries make that line impossible to
            // work out from the index.
            mapping.map.push_back (static_cast<int> (degree));
            entryLines.push_back (entryLine->number);
        }

        return std::nullopt;
    }
} // namespace

TuningResult<KeyboardMapping> parseKeyboardMapping (std::string_view text)
{
    TuningText lines (text);
    // A problem with the text as a whole is passed on unchanged, before any line is read.
    if (lines.problem())
    {
        TuningResult<KeyboardMapping> result;
        result.error = *lines.problem();
        return result;
    }

    KeyboardMapping mapping;
    std::vector<int> entryLines;

    if (auto problem = readHead (lines, mapping))
        return { std::nullopt, std::move (*problem) };

    if (auto problem = readEntries (lines, mapping, entryLines))
        return { std::nullopt, std::move (*problem) };

    // A linear mapping has no entry the reference key could fall on, and the remainder below would
    // divide by zero.
    if (mapping.size > 0)
    {
        const int i = mapping.referenceKey - mapping.middleKey;
        // In C++ the remainder takes the sign of i, so the size is added and the remainder taken
        // again to land in 0..size - 1. With middle key 60, reference key 57 and size 12, i is -3,
        // -3 % 12 is -3, and the entry is 9. Reference key 69 gives i = 9 and the same entry,
        // where the second remainder takes the added 12 off again.
        const int entry = ((i % mapping.size) + mapping.size) % mapping.size;
        // The reference key anchors the frequency of the other keys, so it needs a degree of its
        // own. The error names the line of the x, not the line of the reference key in the head.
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
