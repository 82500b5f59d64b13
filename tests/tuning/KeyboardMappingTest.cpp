// A keyboard mapping reads as the musician wrote it, silent keys included, and a mapping that is
// wrong or no mapping at all is refused with the line to look at.

#include <gtest/gtest.h>

#include "tuning/KeyboardMapping.h"

#include <string>
#include <utility>
#include <vector>

using namespace schluerf;

namespace
{

// Stands for a silent key in the expected maps, spelled as in the text. A silent key has to keep
// its slot in the map: if it were dropped, every later entry would move to the wrong key.
constexpr int x = KeyboardMapping::unmapped;

/** The head of a mapping, one value a line, in the order of the format. */
std::string head (const std::string& size, const std::string& first, const std::string& last, const std::string& middle,
                  const std::string& reference, const std::string& frequency, const std::string& octave)
{
    return size + "\n" + first + "\n" + last + "\n" + middle + "\n" + reference + "\n" + frequency + "\n" + octave +
           "\n";
}

struct ValidCase
{
    const char* what;
    std::string text;
    KeyboardMapping expected;
};

// Takes its values in the same order as head, so that the text and the expected result of a case
// can be compared by eye, argument by argument.
KeyboardMapping mappingOf (int size, int first, int last, int middle, int reference, double frequency, int octave,
                           std::vector<int> map)
{
    KeyboardMapping m;
    m.size = size;
    m.firstKey = first;
    m.lastKey = last;
    m.middleKey = middle;
    m.referenceKey = reference;
    m.referenceFrequency = frequency;
    m.octaveDegree = octave;
    m.map = std::move (map);
    return m;
}

std::vector<ValidCase> validCases()
{
    const std::string twelve = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    const std::vector<int> twelveMap{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };

    // With size 0 no map lines follow and the expected map is empty. The byte-order mark is a
    // string literal of its own because a hex escape takes in every hex digit after it: joined to
    // the text, \xBF would swallow the 3 of "3 keys". In "lines after the map are ignored" the
    // size is 1, so reading stops after one entry and "foo" raises no complaint.
    return {
        { "A4 at 440 Hz", head ("12", "0", "127", "60", "69", "440.0", "12") + twelve,
          mappingOf (12, 0, 127, 60, 69, 440.0, 12, twelveMap) },
        { "with comments",
          "! a440.kbm\n! size\n12\n!first\n0\n!last\n127\n!middle\n60\n!reference\n69\n! Hz\n"
          "440.000000\n! octave\n12\n! map\n" +
              twelve,
          mappingOf (12, 0, 127, 60, 69, 440.0, 12, twelveMap) },
        { "linear, no map lines", head ("0", "21", "108", "60", "60", "261.6255653", "0"),
          mappingOf (0, 21, 108, 60, 60, 261.6255653, 0, {}) },
        { "silent keys", head ("12", "0", "127", "60", "69", "440", "7") + "0\nx\n1\nX\n2\n3\nx\n4\nx\n5\nx\n6\n",
          mappingOf (12, 0, 127, 60, 69, 440.0, 7, { 0, x, 1, x, 2, 3, x, 4, x, 5, x, 6 }) },
        { "remarks after the values, CR LF, BOM",
          "\xEF\xBB\xBF"
          "3 keys\r\n10 first\r\n20 last\r\n15 middle\r\n16\treference\r\n432.5 Hz\r\n5 the period\r\n"
          "0 root\r\n  2\r\n4 ! third\r\n",
          mappingOf (3, 10, 20, 15, 16, 432.5, 5, { 0, 2, 4 }) },
        { "degrees beyond the scale", head ("2", "0", "127", "60", "60", "261.6", "0") + "0\n25\n",
          mappingOf (2, 0, 127, 60, 60, 261.6, 0, { 0, 25 }) },
        { "lines after the map are ignored", head ("1", "0", "127", "60", "60", "261.6", "1") + "0\n1\nfoo\n",
          mappingOf (1, 0, 127, 60, 60, 261.6, 1, { 0 }) },
        { "one key range", head ("1", "64", "64", "64", "64", "100.", "1") + "0\n",
          mappingOf (1, 64, 64, 64, 64, 100.0, 1, { 0 }) },
    };
}

TEST (KeyboardMapping, ReadsEveryWayOfWritingAMapping)
{
    for (const auto& c : validCases())
    {
        SCOPED_TRACE (c.what);
        const auto result = parseKeyboardMapping (c.text);
        // Has to be an ASSERT: the next line dereferences the optional value, which is undefined
        // when the text was refused.
        ASSERT_TRUE (result.ok()) << result.error.message;
        const auto& m = *result.value;
        // Comparing field by field makes a failure name the value that was misread, which one
        // comparison of whole mappings would not.
        EXPECT_EQ (m.size, c.expected.size);
        EXPECT_EQ (m.firstKey, c.expected.firstKey);
        EXPECT_EQ (m.lastKey, c.expected.lastKey);
        EXPECT_EQ (m.middleKey, c.expected.middleKey);
        EXPECT_EQ (m.referenceKey, c.expected.referenceKey);
        EXPECT_DOUBLE_EQ (m.referenceFrequency, c.expected.referenceFrequency);
        EXPECT_EQ (m.octaveDegree, c.expected.octaveDegree);
        EXPECT_EQ (m.map, c.expected.map);
    }
}

TEST (KeyboardMapping, ReadsTheLongestMapAllowed)
{
    // Builds the text from maxSize itself, so the test follows the limit if it moves. The size of
    // 1025 in invalidCases is a plain number and has to be moved by hand along with it.
    std::string text = head (std::to_string (KeyboardMapping::maxSize), "0", "127", "60", "60", "261.6", "0");
    for (int i = 0; i < KeyboardMapping::maxSize; ++i)
        text += std::to_string (i) + "\n";

    const auto result = parseKeyboardMapping (text);
    ASSERT_TRUE (result.ok()) << result.error.message;
    // Stops the test on a wrong size, since back() on an empty vector is undefined.
    ASSERT_EQ (static_cast<int> (result.value->map.size()), KeyboardMapping::maxSize);
    // The entries run from 0 to maxSize - 1, so the last one shows that the end of the map was
    // really read and not just counted.
    EXPECT_EQ (result.value->map.back(), KeyboardMapping::maxSize - 1);
}

struct InvalidCase
{
    const char* what;
    std::string text;
    // Counted from 1, with comment lines included. For a text that ends too early it is the last
    // line there is, and 0 means that there is no line to name.
    int line;
};

std::vector<InvalidCase> invalidCases()
{
    const std::string twelve = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    const std::string megabyteLine (1000 * 1000, '4');

    return {
        { "empty text", "", 0 },
        { "only comments", "! a\n! b\n", 2 },
        { "ends before the first key", "12\n", 1 },
        { "ends before the last key", "12\n0\n", 2 },
        { "ends before the middle key", "12\n0\n127\n", 3 },
        { "ends before the reference key", "12\n0\n127\n60\n! reference?\n", 5 },
        { "ends before the frequency", "12\n0\n127\n60\n69\n", 5 },
        { "ends before the octave degree", "12\n0\n127\n60\n69\n440.0\n", 6 },
        { "ends in the map", head ("12", "0", "127", "60", "69", "440.0", "12") + "0\n1\n2\n", 10 },
        { "size not a number", head ("zwölf", "0", "127", "60", "69", "440.0", "12") + twelve, 1 },
        { "negative size", head ("-1", "0", "127", "60", "69", "440.0", "12"), 1 },
        { "size beyond the limit", head ("1025", "0", "127", "60", "69", "440.0", "12"), 1 },
        { "size of a billion", head ("1000000000", "0", "127", "60", "69", "440.0", "12"), 1 },
        { "size beyond 64 bits", head ("99999999999999999999999", "0", "127", "60", "69", "440.0", "12"), 1 },
        { "first key below 0", head ("0", "-1", "127", "60", "69", "440.0", "12"), 2 },
        { "last key above 127", head ("0", "0", "128", "60", "69", "440.0", "12"), 3 },
        { "last key below the first", head ("0", "70", "60", "60", "69", "440.0", "12"), 3 },
        { "middle key above 127", head ("0", "0", "127", "200", "69", "440.0", "12"), 4 },
        { "reference key not a number", head ("0", "0", "127", "60", "A4", "440.0", "12"), 5 },
        { "reference key with a point", head ("0", "0", "127", "60", "69.0", "440.0", "12"), 5 },
        { "frequency not a number", head ("0", "0", "127", "60", "69", "Kammerton", "12"), 6 },
        { "frequency with a decimal comma", head ("0", "0", "127", "60", "69", "440,0", "12"), 6 },
        { "frequency of zero", head ("0", "0", "127", "60", "69", "0.0", "12"), 6 },
        { "negative frequency", head ("0", "0", "127", "60", "69", "-440.0", "12"), 6 },
        { "frequency beyond a double", head ("0", "0", "127", "60", "69", "1" + std::string (400, '0'), "12"), 6 },
        { "negative octave degree", head ("0", "0", "127", "60", "69", "440.0", "-12"), 7 },
        { "octave degree beyond the limit", head ("0", "0", "127", "60", "69", "440.0", "1000001"), 7 },
        { "a word in the map", head ("3", "0", "127", "60", "60", "440.0", "3") + "0\nzwei\n2\n", 9 },
        { "a negative degree in the map", head ("3", "0", "127", "60", "60", "440.0", "3") + "0\n-2\n2\n", 9 },
        { "a degree beyond the limit", head ("3", "0", "127", "60", "60", "440.0", "3") + "0\n1\n1000001\n", 10 },
        { "the reference key on an x",
          head ("12", "0", "127", "60", "69", "440.0", "12") + "0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n", 17 },
        { "the reference key below the middle key on an x",
          head ("3", "0", "127", "60", "59", "440.0", "3") + "0\n1\nx\n", 10 },
        { "a line of a megabyte", head ("0", "0", "127", "60", "69", megabyteLine, "12"), 6 },
        { "binary with NULs", std::string ("12\n0\n\0\0\0\0\n", 10), 3 },
    };
}

TEST (KeyboardMapping, RefusesWhatIsNoMappingNamingTheLine)
{
    for (const auto& c : invalidCases())
    {
        SCOPED_TRACE (c.what);
        const auto result = parseKeyboardMapping (c.text);
        ASSERT_FALSE (result.ok());
        EXPECT_EQ (result.error.line, c.line);
        EXPECT_FALSE (result.error.message.empty());
        if (c.line > 0)
        {
            EXPECT_EQ (result.error.message.rfind ("Zeile " + std::to_string (c.line) + ": ", 0), 0u)
                << result.error.message;
        }
    }
}

} // namespace
