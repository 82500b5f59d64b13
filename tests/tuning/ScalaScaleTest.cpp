// A scale file reads as the musician wrote it: every way of writing a pitch, comments anywhere,
// files from any system. A file that is wrong is refused with the line to look at, and a file
// that is no scale at all (a picture, a sample, a huge or broken text) is refused quickly.

#include <gtest/gtest.h>

#include "tuning/ScalaScale.h"
#include "tuning/TuningText.h"

#include <cmath>
#include <string>
#include <vector>

using namespace schluerf;

namespace
{

// Takes 1200 times the base-2 logarithm of the ratio, so 2/1 gives 1200, 3/2 about 701.955 and 1/2
// gives -1200. The parameters are doubles, so ratioCents (5, 4) divides to 1.25 and not to a
// truncated 1. Both must be above zero for the logarithm to be finite.
double ratioCents (double numerator, double denominator)
{
    return 1200.0 * std::log2 (numerator / denominator);
}

struct ValidCase
{
    const char* what;
    std::string text;
    // Expected in UTF-8 even where the text is Latin-1, without the white space around it and with
    // a space for each control byte: the bytes 7f 01 1b before "[1m" become three spaces.
    std::string description;
    // In file order, which need not rise, with the period last. The unison is not listed, so a
    // scale of the single pitch 2/1 expects just 1200.0.
    std::vector<double> cents;
};

// A point makes a pitch cents, and without one it is a ratio, so "5" means 5/1. Values below the
// unison are fine before the period, as 1/2 at -1200 shows. The tiny decimal is 1e-401, less than
// the smallest double, and has to come out as 0.0 instead of being refused.
std::vector<ValidCase> validCases()
{
    // A hex escape swallows every hex digit that follows it, so in a new case the character after
    // one must not be 0 to 9 or a to f. "f\xFCr" works because r is no hex digit.
    return {
        { "cents and ratios", "Mixed\n3\n100.0\n5/4\n2/1\n", "Mixed", { 100.0, ratioCents (5, 4), 1200.0 } },
        { "comments anywhere",
          "! name.scl\n!\nMixed\n! count\n2\n! first\n701.955\n! period\n2/1\n! end\n",
          "Mixed",
          { 701.955, 1200.0 } },
        { "indented comments", "  ! name\nMixed\n2\n\t! first\n3/2\n2/1\n", "Mixed", { ratioCents (3, 2), 1200.0 } },
        { "Windows line ends", "Mixed\r\n2\r\n3/2\r\n2/1\r\n", "Mixed", { ratioCents (3, 2), 1200.0 } },
        { "old Mac line ends", "Mixed\r2\r3/2\r2/1\r", "Mixed", { ratioCents (3, 2), 1200.0 } },
        { "no line end at the end", "Mixed\n2\n3/2\n2/1", "Mixed", { ratioCents (3, 2), 1200.0 } },
        { "byte-order mark", "\xEF\xBB\xBFMixed\n1\n2/1\n", "Mixed", { 1200.0 } },
        { "leading white space and remarks",
          "Mixed\n 2 notes\n\t 3/2 the fifth\n  2/1\tthe octave\n",
          "Mixed",
          { ratioCents (3, 2), 1200.0 } },
        { "cents without decimals after the point", "Mixed\n2\n-5.0\n1200.\n", "Mixed", { -5.0, 1200.0 } },
        { "cents without digits before the point", "Mixed\n2\n.5\n1200.0\n", "Mixed", { 0.5, 1200.0 } },
        { "a whole number is a ratio over 1", "Mixed\n2\n5\n3\n", "Mixed", { ratioCents (5, 1), ratioCents (3, 1) } },
        { "a period other than the octave",
          "Tritave\n2\n9/7\n3/1\n",
          "Tritave",
          { ratioCents (9, 7), ratioCents (3, 1) } },
        { "big numbers",
          "Big\n1\n9223372036854775807/4611686018427387904\n",
          "Big",
          { ratioCents (9223372036854775807.0, 4611686018427387904.0) } },
        { "empty description", "! only a comment\n\n1\n2/1\n", "", { 1200.0 } },
        { "description with umlauts and white space",
          "  Stimmung für Schlürforgel \t\n1\n2/1\n",
          "Stimmung für Schlürforgel",
          { 1200.0 } },
        { "every length of UTF-8 sequence",
          "Orgel \xC3\xBC \xE2\x99\xAA \xF0\x9F\x8E\xB5\n1\n2/1\n",
          "Orgel \xC3\xBC \xE2\x99\xAA \xF0\x9F\x8E\xB5",
          { 1200.0 } },
        { "blank lines among the pitches", "Mixed\n\n2\n\n3/2\n   \n2/1\n", "Mixed", { ratioCents (3, 2), 1200.0 } },
        { "lines after the last pitch are ignored", "Mixed\n1\n2/1\nnotes on the scale\n3/0\n", "Mixed", { 1200.0 } },
        { "a tiny decimal", "Tiny\n2\n0." + std::string (400, '0') + "1\n2/1\n", "Tiny", { 0.0, 1200.0 } },
        // Scales as they are found in collections: remarks glued to the pitch, Latin-1 and control
        // bytes in the description and comments, bytes that are no UTF-8 in a remark.
        { "a comment glued to a ratio", "Glued\n2\n21/20!C#\n2/1\n", "Glued", { ratioCents (21, 20), 1200.0 } },
        { "a comment glued to cents", "Glued\n2\n1091.! B\n1200.0\n", "Glued", { 1091.0, 1200.0 } },
        { "cents with a unit", "Glued\n2\n701.955c\n1200.0c\n", "Glued", { 701.955, 1200.0 } },
        { "a ratio with a word stuck to it", "Glued\n2\n3/2x\n2/1\n", "Glued", { ratioCents (3, 2), 1200.0 } },
        { "a second slash ends the ratio", "Glued\n2\n1/2/3\n2/1\n", "Glued", { -1200.0, 1200.0 } },
        { "a second point ends the cents", "Glued\n2\n1.2.3\n2/1\n", "Glued", { 1.2, 1200.0 } },
        { "a Latin-1 description", "Stimmung f\xFCr die Orgel\n1\n2/1\n", "Stimmung f\xC3\xBCr die Orgel", { 1200.0 } },
        { "a Latin-1 comment", "Scale\n! f\xFCr die Orgel\n1\n2/1\n", "Scale", { 1200.0 } },
        { "a stray continuation byte in the description", "Sc\x80le\n1\n2/1\n", "Sc\xC2\x80le", { 1200.0 } },
        { "control bytes in the description", "Scale\x7f\x01\x1b[1m\n1\n2/1\n", "Scale   [1m", { 1200.0 } },
        { "an escape character in a comment", "! \x1b[31m\nScale\n1\n2/1\n", "Scale", { 1200.0 } },
        { "bytes that are no UTF-8 in a remark",
          "Scale\n3\n2/1 \xC3\n3/1 \xC0\xAF\n4/1 \xED\xA0\x80\n",
          "Scale",
          { 1200.0, ratioCents (3, 1), 2400.0 } },
    };
}

TEST (ScalaScale, ReadsEveryWayOfWritingAScale)
{
    for (const auto& c : validCases())
    {
        SCOPED_TRACE (c.what);
        const auto result = parseScalaScale (c.text);
        // A failed ASSERT leaves the whole test, so the later cases do not run. It has to come
        // first because the lines below use result.value.
        ASSERT_TRUE (result.ok()) << result.error.message;
        EXPECT_EQ (result.value->description, c.description);
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ (result.value->cents.size(), c.cents.size());
        for (std::size_t i = 0; i < c.cents.size(); ++i)
            EXPECT_NEAR (result.value->cents[i], c.cents[i], 1.0e-9) << "pitch " << i + 1;
    }
}

TEST (ScalaScale, ThePeriodIsTheLastPitch)
{
    const auto result = parseScalaScale ("Tritave\n2\n9/7\n3/1\n");
    ASSERT_TRUE (result.ok());
    // 3/1 is about 1901.955 cents, which can be confused neither with the first pitch, 9/7 at
    // about 435.08, nor with an octave of 1200.
    EXPECT_NEAR (result.value->period(), ratioCents (3, 1), 1.0e-9);
}

TEST (ScalaScale, ReadsTheLargestScaleAllowed)
{
    for (const int count : { ScalaScale::maxPitches - 1, ScalaScale::maxPitches })
    {
        // The count line has to match the number of pitches added below. Each pitch ends in ".0"
        // to be read as cents: a bare 4096 would be the ratio 4096/1, or 14400 cents.
        std::string text = "Large\n" + std::to_string (count) + "\n";
        for (int i = 1; i <= count; ++i)
            text += std::to_string (i) + ".0\n";

        const auto result = parseScalaScale (text);
        ASSERT_TRUE (result.ok()) << result.error.message;
        EXPECT_EQ (static_cast<int> (result.value->cents.size()), count);
        // Exact comparison works here because the last pitch is a whole number of cents, which a
        // double holds without rounding.
        EXPECT_EQ (result.value->period(), static_cast<double> (count));
    }
}

struct InvalidCase
{
    const char* what;
    std::string text;
    // Counted from 1, with comments and blank lines included. If the text ends too early, it is
    // the last line there is, even a comment; a line end at the very end starts no further line.
    int line; // 0: the text as a whole
};

std::vector<InvalidCase> invalidCases()
{
    // A million bytes stay below the mebibyte of 1048576, even with the rest of the scale around
    // them. The cases built on this line therefore fail for its length, with a line number, and
    // not for the size of the text.
    const std::string megabyteLine (1000 * 1000, '1');
    std::string tooManyPitches = "Large\n4097\n";
    for (int i = 1; i <= 4097; ++i)
        tooManyPitches += std::to_string (i) + ".0\n";

    // Starts as a complete scale, and lines after the last pitch are otherwise ignored, so only
    // the size can get this text refused.
    std::string overOneMebibyte = "Huge\n1\n2/1\n";
    while (overOneMebibyte.size() <= 1024 * 1024)
        overOneMebibyte += "! a remark that goes on and on and on\n";

    return {
        { "empty text", "", 0 },
        { "only white space", " \n\t\r\n\n", 0 },
        { "only a byte-order mark", "\xEF\xBB\xBF", 0 },
        { "only comments", "! a\n! b\n! c\n", 3 },
        { "no count", "Scale\n", 1 },
        { "no count after comments", "Scale\n! the count is missing\n", 2 },
        { "count not a number", "Scale\nzwölf\n100.0\n", 2 },
        { "count with a point", "Scale\n12.0\n100.0\n", 2 },
        { "negative count", "Scale\n-3\n100.0\n", 2 },
        { "count of zero", "Scale\n0\n", 2 },
        { "count of a billion", "Scale\n1000000000\n100.0\n", 2 },
        { "count beyond 64 bits", "Scale\n123456789012345678901234567890\n", 2 },
        { "count just over the limit", tooManyPitches, 2 },
        { "fewer pitches than counted", "Scale\n3\n100.0\n200.0\n", 4 },
        { "fewer pitches, text ends in comments", "Scale\n3\n100.0\n! more to come\n", 4 },
        { "a word for a pitch", "Scale\n2\n100.0\nabc\n", 4 },
        { "a slash without denominator", "Scale\n2\n3/\n2/1\n", 3 },
        { "a lone point", "Scale\n2\n.\n2/1\n", 3 },
        { "a decimal comma", "Scale\n2\n701,955\n1200.0\n", 3 },
        { "an exponent", "Scale\n2\n1e3\n1200.0\n", 3 },
        { "a zero numerator", "Scale\n2\n0/1\n2/1\n", 3 },
        { "a zero denominator", "Scale\n2\n3/0\n2/1\n", 3 },
        { "a negative numerator", "Scale\n2\n-3/2\n2/1\n", 3 },
        { "a negative denominator", "Scale\n2\n3/-2\n2/1\n", 3 },
        { "a zero whole number", "Scale\n2\n0\n2/1\n", 3 },
        { "a numerator beyond 64 bits", "Scale\n2\n99999999999999999999/1\n2/1\n", 3 },
        { "cents beyond a double", "Scale\n2\n1" + std::string (400, '0') + ".0\n2/1\n", 3 },
        { "absurdly many cents", "Scale\n2\n100000000.0\n2/1\n", 3 },
        { "a period of zero cents", "Scale\n2\n100.0\n0.0\n", 4 },
        { "a negative period", "Scale\n2\n100.0\n-5.0\n", 4 },
        { "a period below the unison", "Scale\n1\n1/2\n", 3 },
        { "a period of the unison", "Scale\n1\n1/1\n", 3 },
        { "a line of a megabyte", "Scale\n1\n" + megabyteLine + "\n", 3 },
        { "a line of a megabyte in a comment", "! " + megabyteLine + "\nScale\n1\n2/1\n", 1 },
        { "a text over one mebibyte", overOneMebibyte, 0 },
        { "a NUL byte", std::string ("Scale\n1\n2/1\0\n", 12), 3 },
        { "binary with NULs", std::string ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 3 },
        { "a bell character", "Scale\n1\x07\n2/1\n", 2 },
    };
}

TEST (ScalaScale, RefusesWhatIsNoScaleNamingTheLine)
{
    for (const auto& c : invalidCases())
    {
        SCOPED_TRACE (c.what);
        const auto result = parseScalaScale (c.text);
        ASSERT_FALSE (result.ok());
        EXPECT_EQ (result.error.line, c.line);
        EXPECT_FALSE (result.error.message.empty());

        if (c.line > 0)
        {
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the line number.
            EXPECT_EQ (result.error.message.rfind ("Zeile " + std::to_string (c.line) + ": ", 0), 0u)
                << result.error.message;
        }
        else
        {
            // An error about the whole text must not point to a line anywhere in its message.
            EXPECT_EQ (result.error.message.find ("Zeile"), std::string::npos) << result.error.message;
        }
    }
}

TEST (ScalaScale, AnErrorMessageStaysShort)
{
    // Even the error about a megabyte line does not repeat the line.
    const auto result = parseScalaScale ("Scale\n1\n" + std::string (1000 * 1000, '7') + "\n");
    ASSERT_FALSE (result.ok());
    // size() counts bytes, so an umlaut in the message counts twice.
    EXPECT_LT (result.error.message.size(), 200u);
}

TEST (ScalaScale, LimitsCountTheFilesOwnBytesWhetherItIsLatin1OrTheUtf8ItBecomes)
{
    // A Latin-1 file within the limits plays, and plays again when its text comes back as UTF-8
    // from a saved state, where each of its accented letters takes two bytes; one byte beyond a
    // limit is refused either way, with the limit it crossed.
    const std::string scale = "Skala\n1\n2/1\n";
    // Gives a line of the asked number of bytes, its line end not counted: comment (2050) is "! "
    // and 2048 letters. As UTF-8 that line has 4098 bytes, more than 4096, and must still be read.
    // Needs at least 2 bytes, or the subtraction wraps around.
    const auto comment = [] (std::size_t bytes) { return "! " + std::string (bytes - 2, '\xE9') + "\n"; };
    // Fills exactly the asked number of bytes, line ends included, with lines short enough that
    // only the file size can cross a limit. For 10000 bytes it makes two lines of 4000 and a last
    // one of "!", 1998 letters and a line end. The rest for that last line must be at least 2
    // bytes.
    const auto commentsOf = [&comment] (std::size_t bytes)
    {
        std::string text;
        while (text.size() + 4000 <= bytes)
            text += comment (3999);
        return text + "!" + std::string (bytes - text.size() - 2, '\xE9') + "\n";
    };
    const auto longLine = "Zeile 2: Die Zeile ist zu lang (höchstens 4096 Bytes).";
    const auto tooLarge = std::string (TuningText::tooLargeMessage);

    const struct
    {
        const char* what;
        std::string text;    // in Latin-1
        std::string message; // empty: read
    } cases[] = {
        { "a comment of 2048 accented letters", "Skala\n" + comment (2050) + "1\n2/1\n", "" },
        { "a comment line at the limit", "Skala\n" + comment (TuningText::maxLineBytes) + "1\n2/1\n", "" },
        { "a comment line one byte beyond", "Skala\n" + comment (TuningText::maxLineBytes + 1) + "1\n2/1\n", longLine },
        { "a file at the size limit", scale + commentsOf (TuningText::maxTextBytes - scale.size()), "" },
        { "a file one byte beyond", scale + commentsOf (TuningText::maxTextBytes - scale.size() + 1), tooLarge },
    };

    for (const auto& c : cases)
    {
        // The expected message is the same for both forms, though the UTF-8 one of the full-size
        // file is nearly twice as long.
        for (const auto& [form, text] : { std::pair ("as the file", c.text), std::pair ("as UTF-8", asUtf8 (c.text)) })
        {
            SCOPED_TRACE (std::string (c.what) + ", " + form);
            // Makes sure the conversion really lengthened the text; otherwise the second round
            // would only repeat the first.
            ASSERT_TRUE (std::string_view (form) == "as the file" || text.size() > c.text.size());
            const auto result = parseScalaScale (text);
            EXPECT_EQ (result.ok(), c.message.empty()) << result.error.message;
            if (! c.message.empty())
                EXPECT_EQ (result.error.message, c.message);
        }
    }
}

} // namespace
