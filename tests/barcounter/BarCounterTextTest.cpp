/*
 * Checks the texts BarCounter builds: the word for a burp, the line naming a note with its
 * frequency, and the octave labels. The first two run through tables of cases, one test per row,
 * and the labels through a loop over the groups. Results are compared as UTF-8 strings, so
 * umlauts, dots and dashes must match byte for byte.
 */
#include <gtest/gtest.h>

#include "editor/BarCounter.h"

namespace
{
std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

//==============================================================================
struct BurpWordCase
{
    schluerf::Type type;
    int note;
    int vowelIndex; // 0 "u", 1 "o", 2 "ö", 3 "a", 4 "ä"
    const char* word;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo (const BurpWordCase& c, std::ostream* os)
{
    *os << "type " << (int) c.type << ", note " << c.note << ", vowel " << c.vowelIndex;
}

class BurpWord : public ::testing::TestWithParam<BurpWordCase>
{
};

// Notes 47 and 48, and 71 and 72, sit on both sides of the borders where the vowel run changes.
// For Blubberer the run is one shorter: note 30 gives four less one, so "Gluckooorps!", and note
// 72 two less one, so "Gluckörps!".
TEST_P (BurpWord, FollowsTypePitchAndVowel)
{
    const auto& c = GetParam();
    EXPECT_EQ (utf8 (BarCounter::burpWordText (c.type, c.note, c.vowelIndex)), c.word);
}

using schluerf::Type;

// The vowel is repeated four times below note 48, three times from 48 to 71, twice from 72 on.
INSTANTIATE_TEST_SUITE_P (
    AllTypesRangesAndVowels, BurpWord,
    ::testing::Values (
        // Bierbass: "R" + run + "lps!"
        BurpWordCase{ Type::Bierbass, 60, 2, "Rööölps!" }, BurpWordCase{ Type::Bierbass, 24, 0, "Ruuuulps!" },
        BurpWordCase{ Type::Bierbass, 47, 3, "Raaaalps!" }, BurpWordCase{ Type::Bierbass, 48, 1, "Rooolps!" },
        BurpWordCase{ Type::Bierbass, 71, 4, "Rääälps!" }, BurpWordCase{ Type::Bierbass, 72, 2, "Röölps!" },
        // Knurrer: "Grr" + run + "rgh!"
        BurpWordCase{ Type::Knurrer, 40, 3, "Grraaaargh!" }, BurpWordCase{ Type::Knurrer, 36, 4, "Grräääärgh!" },
        BurpWordCase{ Type::Knurrer, 48, 0, "Grruuurgh!" }, BurpWordCase{ Type::Knurrer, 107, 1, "Grroorgh!" },
        // Blubberer: "Gluck" + the vowel one time fewer + "rps!"
        BurpWordCase{ Type::Blubberer, 80, 0, "Gluckurps!" }, BurpWordCase{ Type::Blubberer, 30, 1, "Gluckooorps!" },
        BurpWordCase{ Type::Blubberer, 59, 3, "Gluckaarps!" }, BurpWordCase{ Type::Blubberer, 72, 2, "Gluckörps!" },
        BurpWordCase{ Type::Blubberer, 96, 4, "Gluckärps!" },
        // Hickser: the same word at every pitch
        BurpWordCase{ Type::Hickser, 60, 1, "Hock-hock!" }, BurpWordCase{ Type::Hickser, 24, 4, "Häck-häck!" },
        BurpWordCase{ Type::Hickser, 47, 2, "Höck-höck!" }, BurpWordCase{ Type::Hickser, 100, 0, "Huck-huck!" },
        BurpWordCase{ Type::Hickser, 70, 3, "Hack-hack!" }));

//==============================================================================
struct NoteLineCase
{
    int note;
    const char* text;
};

void PrintTo (const NoteLineCase& c, std::ostream* os)
{
    *os << "note " << c.note;
}

class BubbleNoteLine : public ::testing::TestWithParam<NoteLineCase>
{
};

// Notes 43 and 44 straddle the change of format: 98.0 Hz keeps its decimal, while about 103.8 Hz
// is rounded to 104.
TEST_P (BubbleNoteLine, NamesTheNoteAndItsFrequency)
{
    EXPECT_EQ (utf8 (BarCounter::noteLineText (GetParam().note)), GetParam().text);
}

// One decimal below 100 Hz, whole hertz from there on; note 60 is C4.
INSTANTIATE_TEST_SUITE_P (LowestToHighest, BubbleNoteLine,
                          ::testing::Values (NoteLineCase{ 24, "C1 · 32.7 Hz" }, NoteLineCase{ 43, "G2 · 98.0 Hz" },
                                             NoteLineCase{ 44, "G#2 · 104 Hz" }, NoteLineCase{ 57, "A3 · 220 Hz" },
                                             NoteLineCase{ 69, "A4 · 440 Hz" }, NoteLineCase{ 107, "B7 · 3951 Hz" }));

//==============================================================================
TEST (RangeLabels, NameTheFirstAndLastNoteOfEachOctaveFromLeftToRight)
{
    // Indexed by group, so the table needs an entry for every group below numGroups, in order from
    // the lowest octave up.
    const char* const expected[] = { "C1 – B1", "C2 – B2", "C3 – B3", "C4 – B4", "C5 – B5", "C6 – B6", "C7 – B7" };

    for (int group = 0; group < BarCounter::numGroups; ++group)
        EXPECT_EQ (utf8 (BarCounter::rangeLabelText (group)), expected[group]) << "group " << group;
}
} // namespace
