#pragma once

#include "tuning/TuningResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace schluerf
{

/** The lines of a tuning text (a Scala scale or keyboard mapping), handed out only after the
    whole text has passed the guards against files that are no tuning at all: a musician may
    drop any file on the instrument, a picture or a sample as well as a scale.

    Line ends may be LF, CR LF or a lone CR (old Mac files); a UTF-8 byte-order mark at the start
    is skipped. Only a zero byte marks a file as no text: comments and descriptions may hold any
    other bytes (Latin-1, control bytes). A line whose first character other than spaces and tabs is '!' is a comment,
    wherever it stands. */
class TuningText
{
public:
    /** A real scale or mapping has a few kilobytes; anything above this is no tuning.

        The limits count a text's own bytes, except that a character from U+0080 to U+00FF counts
        one byte also where it is written in UTF-8: the same text counts the same as a Latin-1 file
        and as the UTF-8 text asUtf8() makes of it for a saved state, so what a file brings within
        the limits is never refused once it was converted. */
    static constexpr std::size_t maxTextBytes = 1024 * 1024;

    /** What the musician is told of a text (or a file) larger than maxTextBytes. */
    static constexpr const char* tooLargeMessage = "Die Datei ist zu groß für eine Stimmung (höchstens 1 MiB).";

    /** Longest line, without its line end. Real lines hold a number and a remark. */
    static constexpr std::size_t maxLineBytes = 4096;

    struct Line
    {
        std::string_view text;
        int number = 0; // 1-based
    };

    /** Checks the whole text at once; problem() says what keeps it from being read. */
    explicit TuningText (std::string_view text);

    const std::optional<TuningError>& problem() const noexcept { return fault; }

    /** The next line that is not a comment, blank or not (a scale's description may be blank). */
    std::optional<Line> nextNonComment() noexcept;

    /** The next line that is neither a comment nor blank: blank lines carry no value and are
        skipped wherever a value is expected. */
    std::optional<Line> nextValue() noexcept;

    /** The number of the text's last line: where a text that ends too early ended. */
    int lastLineNumber() const noexcept { return lineCount; }

private:
    std::optional<Line> nextLine() noexcept;

    std::string_view body;
    std::size_t position = 0;
    int linesRead = 0;
    int lineCount = 0;
    std::optional<TuningError> fault;
};

/** The text with every line that is not UTF-8 read as Latin-1 (ISO 8859-1), as Scala files
    from before UTF-8 write their descriptions and comments; lines that are UTF-8 stay as they
    are, byte for byte. */
std::string asUtf8 (std::string_view text);

/** A line to show: read as asUtf8 does, control bytes as spaces. */
std::string displayLine (std::string_view line);

/** "Zeile 7: " followed by what is wrong there, or the bare text for line 0. */
TuningError tuningErrorAt (int line, std::string_view what);

/** True for a line of nothing but spaces and tabs. */
bool isBlank (std::string_view line) noexcept;

/** The first word of a line: leading spaces and tabs skipped, up to the next space or tab.
    Whatever follows the word is a remark and ignored. */
std::string_view firstWord (std::string_view line) noexcept;

enum class NumberRead
{
    ok,
    notANumber,
    negative,
    tooBig
};

/** A whole number with an optional sign: "12", "-3", "+5". Anything else (a point, a letter,
    an exponent) is not a whole number. tooBig when it does not fit 64 bits. A negative number
    reads as negative (and its value is still given when it fits). */
NumberRead readWholeNumber (std::string_view word, std::int64_t& value) noexcept;

/** A decimal number with an optional sign and at most one point: "701.955", "-5.0", "1200.",
    ".5", "440". No exponent, no comma. tooBig when the number is beyond what a double holds. */
NumberRead readDecimal (std::string_view word, double& value) noexcept;

} // namespace schluerf
