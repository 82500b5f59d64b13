#include <gtest/gtest.h>

#include "editor/BarCounter.h"
#include "tests/editor/CounterFixture.h"

#include <map>
#include <string>
#include <vector>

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

void PrintTo (const BurpWordCase& c, std::ostream* os)
{
    *os << "type " << (int) c.type << ", note " << c.note << ", vowel " << c.vowelIndex;
}

class BurpWord : public ::testing::TestWithParam<BurpWordCase>
{
};

TEST_P (BurpWord, FollowsTypePitchAndVowel)
{
    const auto& c = GetParam();
    EXPECT_EQ (utf8 (editor::BarCounter::burpWordText (c.type, c.note, c.vowelIndex)), c.word);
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

TEST_P (BubbleNoteLine, NamesTheNoteAndItsFrequency)
{
    EXPECT_EQ (utf8 (editor::BarCounter::noteLineText (GetParam().note)), GetParam().text);
}

// One decimal below 100 Hz, whole hertz from there on; note 60 is C4.
INSTANTIATE_TEST_SUITE_P (LowestToHighest, BubbleNoteLine,
                          ::testing::Values (NoteLineCase{ 24, "C1 · 32.7 Hz" }, NoteLineCase{ 43, "G2 · 98.0 Hz" },
                                             NoteLineCase{ 44, "G#2 · 104 Hz" }, NoteLineCase{ 57, "A3 · 220 Hz" },
                                             NoteLineCase{ 69, "A4 · 440 Hz" }, NoteLineCase{ 107, "B7 · 3951 Hz" }));

//==============================================================================
TEST (RangeLabels, NameTheFirstAndLastNoteOfEachOctaveFromLeftToRight)
{
    const char* const expected[] = { "C1 – B1", "C2 – B2", "C3 – B3", "C4 – B4", "C5 – B5", "C6 – B6", "C7 – B7" };

    for (int group = 0; group < editor::BarCounter::numGroups; ++group)
        EXPECT_EQ (utf8 (editor::BarCounter::rangeLabelText (group)), expected[group]) << "group " << group;
}
//==============================================================================
/** A software renderer that also notes every glyph it draws: which glyph of which font, and where. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Glyph
    {
        juce::Font font;
        int number;
        float x, y;
    };

    explicit GlyphRecorder (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back ({ getFont(), glyphNumber, transform.getTranslationX(), transform.getTranslationY() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Glyph> glyphs;
};

/** Reads drawn glyphs back as characters, through each typeface's own map from characters to glyphs
    (ASCII, Latin-1, Latin Extended-A and the typographic dashes and quotes). A glyph of none of
    these characters reads as U+FFFD. */
class GlyphReader
{
public:
    juce::juce_wchar characterOf (const GlyphRecorder::Glyph& glyph)
    {
        const auto& map = mapFor (glyph.font);
        const auto found = map.find (glyph.number);
        return found != map.end() ? found->second : (juce::juce_wchar) 0xfffd;
    }

private:
    const std::map<int, juce::juce_wchar>& mapFor (const juce::Font& font)
    {
        auto& map = maps[font.getTypefacePtr().get()];

        if (map.empty())
        {
            std::vector<juce::juce_wchar> characters;

            for (juce::juce_wchar c = 0x21; c < 0x7f; ++c)
                characters.push_back (c);

            for (juce::juce_wchar c = 0xa1; c < 0x180; ++c)
                characters.push_back (c);

            characters.insert (characters.end(), { 0x2013, 0x2014, 0x201c, 0x201e, 0x2026 });

            for (const auto c : characters)
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                font.getGlyphPositions (juce::String::charToString (c), numbers, offsets);

                if (numbers.size() == 1 && numbers[0] > 0)
                    map.emplace (numbers[0], c);
            }
        }

        return map;
    }

    std::map<const juce::Typeface*, std::map<int, juce::juce_wchar>> maps;
};

/** The texts drawn, in drawing order, as UTF-8. A text ends where the font changes or the next
    glyph does not follow on the same line. Spaces draw no glyph, so they are not in the texts. */
std::vector<std::string> drawnTexts (const std::vector<GlyphRecorder::Glyph>& glyphs)
{
    GlyphReader reader;
    std::vector<std::string> texts;
    juce::String text;

    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const auto& glyph = glyphs[i];

        if (i > 0)
        {
            const auto& previous = glyphs[i - 1];
            const bool sameLine = glyph.font == previous.font && std::abs (glyph.y - previous.y) < 0.5f &&
                                  glyph.x > previous.x && glyph.x < previous.x + 2.0f * glyph.font.getHeight();

            if (! sameLine)
            {
                texts.push_back (text.toStdString());
                text.clear();
            }
        }

        text += juce::String::charToString (reader.characterOf (glyph));
    }

    if (text.isNotEmpty())
        texts.push_back (text.toStdString());

    return texts;
}

std::string withoutSpaces (const juce::String& text)
{
    return text.removeCharacters (" ").toStdString();
}

TEST (DrawnText, DrinkNamesRangesWordsAndNotesReachTheScreenAsWritten)
{
    // This file is UTF-8: "ß" is the two bytes C3 9F here, and one character on the screen.
    const char* const drinkNames[] = { "Bierfass", "Maßkrug", "Weißbier", "Pils", "Cola", "Limo", "Sprudel" };
    const int notes[] = { 33, 40, 55, 60, 76, 91, 100 };

    CounterFixture fixture; // Bierbass, vowel "ö"

    for (int group = 0; group < editor::BarCounter::numGroups; ++group)
        fixture.counter.setGroupState (group, 1.0f, notes[group]);

    juce::Image image (juce::Image::ARGB, 948, 226, true, juce::SoftwareImageType());
    GlyphRecorder recorder (image);

    {
        juce::Graphics g (recorder);
        fixture.counter.paint (g);
    }

    // Under each drink its name and range; above it the bubble with the word and the note line.
    std::vector<std::string> expected;

    for (int group = 0; group < editor::BarCounter::numGroups; ++group)
    {
        expected.push_back (drinkNames[group]);
        expected.push_back (withoutSpaces (editor::BarCounter::rangeLabelText (group)));
        expected.push_back (
            withoutSpaces (editor::BarCounter::burpWordText (schluerf::Type::Bierbass, notes[group], 2)));
        expected.push_back (withoutSpaces (editor::BarCounter::noteLineText (notes[group])));
    }

    EXPECT_EQ (drawnTexts (recorder.glyphs), expected);
}
} // namespace
