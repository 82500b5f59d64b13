#include "tuning/TuningText.h"

#include "common/DecimalNumber.h"
#include "common/Utf8.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace schluerf
{

namespace
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t';
    }

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    // A last line without a line end reaches to text.size(), so end - start is a valid length for
    // every line.
    std::size_t lineEndAfter (std::string_view text, std::size_t start) noexcept
    {
        const auto end = text.find_first_of ("\r\n", start);
        return end == std::string_view::npos ? text.size() : end;
    }

    /** Where the line after the one that ends at lineEnd begins: CR LF counts as one line end. */
    std::size_t nextLineStart (std::string_view text, std::size_t lineEnd) noexcept
    {
        if (lineEnd >= text.size())
            return text.size();

        // In "a\r\nb" the line ends at 1 and the next begins at 3; with a lone CR it begins at 2.
        // Without this test CR LF would add an empty line and shift every later number.
        if (text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n')
            return lineEnd + 2;

        return lineEnd + 1;
    }

    /** A line's length as the limits count it: its own bytes, but a character from U+0080 to
        U+00FF written in UTF-8 (two bytes) counts one, as it does in Latin-1. A line reads the
        same before and after asUtf8() (each Latin-1 byte becomes such a character), so a text
        within the limits as a file is within them again as the UTF-8 text a state keeps. */
    std::size_t countedLength (std::string_view line) noexcept
    {
        if (! isStrictUtf8 (line))
            return line.size();

        std::size_t twoByteLatin1 = 0;
        for (const char c : line)
            twoByteLatin1 += (c == '\xC2' || c == '\xC3') ? 1 : 0;
        return line.size() - twoByteLatin1;
    }

    /** The first line longer than the limit (0 when none), and the whole text's length, both as
        countedLength() counts them. */
    struct CountedText
    {
        int firstOverlongLine = 0;
        std::size_t length = 0;
    };

    CountedText count (std::string_view text) noexcept
    {
        CountedText counted;
        int number = 0;
        for (std::size_t start = 0; start < text.size();)
        {
            ++number;
            const auto end = lineEndAfter (text, start);
            const auto length = countedLength (text.substr (start, end - start));
            if (length > TuningText::maxLineBytes && counted.firstOverlongLine == 0)
                counted.firstOverlongLine = number;

            const auto next = nextLineStart (text, end);
            counted.length += length + (next - end);
            start = next;
        }
        return counted;
    }

    /** The guard against binary files: a zero byte, which no text holds. Other control bytes
        and bytes that are not UTF-8 are left to the lines that hold them: in a comment or the
        description they are shown as well as they can be, in a number they are no number. */
    std::optional<TuningError> checkLine (std::string_view line, int number)
    {
        if (line.find ('\0') != std::string_view::npos)
            return tuningErrorAt (number, "Steuerzeichen gefunden – das ist keine Textdatei.");
        return std::nullopt;
    }

    void appendLatin1 (std::string& out, std::string_view line)
    {
        for (const char c : line)
        {
            // char may be signed, and then 0xE4 would be negative and pass for ASCII in the
            // comparison below.
            const auto u = static_cast<unsigned char> (c);
            if (u < 0x80)
            {
                out += c;
            }
            else
            {
                // Latin-1 values equal their code points, so two bytes suffice: 0xE4 gives 0xC0 |
                // 3 = 0xC3 and 0x80 | 0x24 = 0xA4, which is "ä" in UTF-8.
                out += static_cast<char> (0xC0 | (u >> 6));
                out += static_cast<char> (0x80 | (u & 0x3F));
            }
        }
    }
} // namespace

TuningText::TuningText (std::string_view text)
{
    // Counted as countedLength() counts: a text of twice the limit's bytes is beyond it however
    // it is written, and is looked at no further than that.
    const auto counted = count (text.substr (0, 2 * maxTextBytes + 1));
    if (counted.length > maxTextBytes)
    {
        // A single enormous line is named, so the musician sees which line it is.
        if (counted.firstOverlongLine > 0)
            fault = tuningErrorAt (counted.firstOverlongLine, "Die Zeile ist zu lang (höchstens 4096 Bytes).");
        else
            fault = tuningErrorAt (0, tooLargeMessage);
        return;
    }

    if (text.substr (0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix (byteOrderMark.size());

    body = text;

    if (body.find_first_not_of (" \t\r\n") == std::string_view::npos)
    {
        fault = tuningErrorAt (0, "Die Datei ist leer.");
        return;
    }

    for (std::size_t start = 0; start < body.size();)
    {
        ++lineCount;
        const auto end = lineEndAfter (body, start);
        if (countedLength (body.substr (start, end - start)) > maxLineBytes)
        {
            fault = tuningErrorAt (lineCount, "Die Zeile ist zu lang (höchstens 4096 Bytes).");
            return;
        }

        if (auto problemHere = checkLine (body.substr (start, end - start), lineCount))
        {
            fault = std::move (problemHere);
            return;
        }

        start = nextLineStart (body, end);
    }
}

std::optional<TuningText::Line> TuningText::nextLine() noexcept
{
    if (fault.has_value() || position >= body.size())
        return std::nullopt;

    const auto end = lineEndAfter (body, position);
    // Comments and blank lines are counted too, so the number is the line's place in the text, not
    // its place among the values.
    Line line{ body.substr (position, end - position), ++linesRead };
    position = nextLineStart (body, end);
    return line;
}

std::optional<TuningText::Line> TuningText::nextNonComment() noexcept
{
    while (auto line = nextLine())
    {
        const auto start = line->text.find_first_not_of (" \t");
        // A blank line has no first character, so npos must be tested before indexing; such a line
        // is returned, and nextValue does the skipping.
        if (start == std::string_view::npos || line->text[start] != '!')
            return line;
    }
    return std::nullopt;
}

std::optional<TuningText::Line> TuningText::nextValue() noexcept
{
    while (auto line = nextNonComment())
        if (! isBlank (line->text))
            return line;

    return std::nullopt;
}

// The encoding is decided line by line, so one Latin-1 remark does not cause the UTF-8 lines
// around it to be encoded a second time.
std::string asUtf8 (std::string_view text)
{
    std::string out;
    out.reserve (text.size());
    for (std::size_t start = 0; start < text.size();)
    {
        const auto end = lineEndAfter (text, start);
        const auto line = text.substr (start, end - start);
        if (isStrictUtf8 (line))
            out.append (line);
        else
            appendLatin1 (out, line);

        const auto next = nextLineStart (text, end);
        // The line end is copied as it stands, CR LF included, which keeps the line count
        // unchanged.
        out.append (text.substr (end, next - end));
        start = next;
    }
    return out;
}

std::string displayLine (std::string_view line)
{
    auto shown = isStrictUtf8 (line) ? std::string (line) : asUtf8 (line);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above and stay untouched; the cast keeps
    // them from comparing as negative.
    for (auto& c : shown)
        if (static_cast<unsigned char> (c) < 0x20 || c == 0x7F)
            c = ' ';
    return shown;
}

TuningError tuningErrorAt (int line, std::string_view what)
{
    if (line <= 0)
        return { 0, std::string (what) };

    return { line, "Zeile " + std::to_string (line) + ": " + std::string (what) };
}

bool isBlank (std::string_view line) noexcept
{
    return line.find_first_not_of (" \t") == std::string_view::npos;
}

// "  701.955 cents" gives "701.955". A blank line gives an empty view, which both number readers
// report as notANumber.
std::string_view firstWord (std::string_view line) noexcept
{
    std::size_t start = 0;
    while (start < line.size() && isSpace (line[start]))
        ++start;

    std::size_t end = start;
    while (end < line.size() && ! isSpace (line[end]))
        ++end;

    return line.substr (start, end - start);
}

// value is written only for ok and negative; after the other results it keeps what the caller had
// in it.
NumberRead readWholeNumber (std::string_view word, std::int64_t& value) noexcept
{
    bool negative = false;
    if (! word.empty() && (word.front() == '+' || word.front() == '-'))
    {
        negative = word.front() == '-';
        // Only one sign is taken off, so "+-5" fails at its second sign in the digit loop.
        word.remove_prefix (1);
    }

    if (word.empty())
        return NumberRead::notANumber;

    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t magnitude = 0;
    // Overflow is only noted and the loop goes on, so a long run of digits with a letter behind it
    // is still notANumber, not tooBig.
    bool overflow = false;
    for (const char c : word)
    {
        if (! isDigit (c))
            return NumberRead::notANumber;

        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With magnitude
        // 922337203685477580 a next digit 7 just fits and gives the largest value; an 8 does not.
        if (magnitude > (largest - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }

    // "-0" has magnitude 0 and goes on to read as ok with value 0.
    if (negative && (overflow || magnitude > 0))
    {
        // The lowest 64-bit number has a magnitude one above the largest positive one, so it
        // arrives here as an overflow and still gets its exact value; anything lower is held
        // there.
        value = overflow ? std::numeric_limits<std::int64_t>::min() : -magnitude;
        return NumberRead::negative;
    }

    if (overflow)
        return NumberRead::tooBig;

    value = magnitude;
    return NumberRead::ok;
}

// Unlike readWholeNumber this never returns negative: "-5.0" is ok with value -5. The sign is
// taken off first because from_chars accepts no plus.
NumberRead readDecimal (std::string_view word, double& value) noexcept
{
    bool negative = false;
    if (! word.empty() && (word.front() == '+' || word.front() == '-'))
    {
        negative = word.front() == '-';
        word.remove_prefix (1);
    }

    // Letting through digits and points alone keeps out exponents, "inf" and "nan", which a
    // floating-point reader could otherwise accept.
    int digits = 0, points = 0;
    for (const char c : word)
    {
        if (isDigit (c))
            ++digits;
        else if (c == '.')
            ++points;
        else
            return NumberRead::notANumber;
    }

    // The digit count turns away an empty word, a lone sign and a lone point.
    if (digits == 0 || points > 1)
        return NumberRead::notANumber;

    // from_chars reads "1200." and ".5" alike, rounds correctly and ignores the locale (a German
    // system locale would otherwise want a decimal comma).
    double magnitude = 0.0;
    const auto [end, error] = readDecimalNumber (word.data(), word.data() + word.size(), magnitude);
    if (error == std::errc::result_out_of_range)
    {
        // Out of range either way: digits other than 0 before the point make it too big, a long run
        // of zeros after the point is just too small to matter.
        const auto whole = word.substr (0, word.find ('.'));
        if (whole.find_first_not_of ('0') != std::string_view::npos)
            return NumberRead::tooBig;

        // The sign is dropped here, so a tiny negative number also becomes plain 0.
        value = 0.0;
        return NumberRead::ok;
    }

    // Keeps the promise that value is finite whenever the result is ok.
    if (! std::isfinite (magnitude))
        return NumberRead::tooBig;

    if (error != std::errc() || end != word.data() + word.size())
        return NumberRead::notANumber;

    value = negative ? -magnitude : magnitude;
    return NumberRead::ok;
}

} // namespace schluerf
