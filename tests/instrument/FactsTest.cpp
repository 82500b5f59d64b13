/*
 * Checks the parameter table, the number reader, the factory sounds and the MIDI conversions by
 * calling them directly, with no processor or synthesiser involved. The parameter tests walk the
 * table row by row: values go to text and back, defaults are held against their ranges, and whole
 * sets of values are turned into the settings the voices take. The factory sound tests go through
 * program numbers, where 0 is the standard and the table's sounds follow from 1. Since the tests
 * share no state, they can run in any order.
 */
#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "instrument/Midi.h"
#include "instrument/Parameters.h"
#include "instrument/PlainText.h"

#include <cmath>
#include <limits>
#include <string>

// The facts a second front end (the web page) takes from the same table as the plug-in: every
// parameter's texts and defaults, the factory sounds and what MIDI means, without the framework.

namespace
{
/** The plain values a knob's travel stops at in 200 even steps, as a host moves it: along the
    skew (the middle of the travel at the skew's centre), snapped to the parameter's steps. */
std::vector<float> valuesAcross (const schluerf::Parameters::Info& info)
{
    const auto& range = info.range;
    const float span = range.end - range.start;
    const float skew = range.skew();
    std::vector<float> values;

    for (int step = 0; step <= 200; ++step)
    {
        // Undoes the skew: with a skew of 0.5, step 100 of 200 gives 0.5 to the power 2, a quarter
        // of the span.
        const float proportion = std::pow (static_cast<float> (step) / 200.0f, 1.0f / skew);
        const float raw = range.start + span * proportion;
        // Adding a half before the floor rounds to the nearest step: from a start of 0 in steps of
        // 0.1, 0.26 is 2.6 steps, floor (3.1) is 3, and the value becomes 0.3.
        const float snapped = range.start + range.interval * std::floor ((raw - range.start) / range.interval + 0.5f);
        // Rounding up can land just past the end, through float error or when the span is no whole
        // number of steps, so the result is held at the end.
        values.push_back (std::min (snapped, range.end));
    }

    return values;
}

// Texts are compared and not values, since a text may show fewer digits than the value has. What
// must hold is that reading a shown text and showing it again changes nothing, so a value typed
// back as displayed does not drift.
TEST (ParameterTable, EveryTextOfAValueReadsBackAsAValueWithTheSameText)
{
    for (const auto* info : schluerf::Parameters::all)
    {
        SCOPED_TRACE (info->id);

        for (const float value : valuesAcross (*info))
        {
            const auto text = info->toText (value);
            ASSERT_FALSE (text.empty()) << value;

            const auto back = info->fromText (text);
            // Must stop here on failure, because the next line takes the value out of the
            // optional.
            ASSERT_TRUE (back.has_value()) << value << " -> \"" << text << "\"";
            EXPECT_EQ (info->toText (*back), text) << value << " -> \"" << text << "\" -> " << *back;
        }
    }
}

// Holds the table and its lookups together: an id must lead to the very same object, not an equal
// copy, and the index must be the row's place in the table. Arrays of values rely on that index,
// so defaults[i] has to belong to row i.
TEST (ParameterTable, EveryRowIsFoundByItsIdAndHoldsItsDefaultInItsRange)
{
    const auto defaults = schluerf::Parameters::defaultValues();

    for (std::size_t i = 0; i < schluerf::Parameters::all.size(); ++i)
    {
        const auto& info = *schluerf::Parameters::all[i];
        SCOPED_TRACE (info.id);

        EXPECT_EQ (schluerf::Parameters::find (info.id), &info);
        EXPECT_EQ (schluerf::Parameters::indexOf (info), i);
        EXPECT_EQ (defaults[i], info.defaultValue);
        EXPECT_GE (info.defaultValue, info.range.start);
        EXPECT_LE (info.defaultValue, info.range.end);
        EXPECT_FALSE (info.getName().empty());
        EXPECT_FALSE (info.getCaption().empty());
        EXPECT_EQ (info.isChoice(), info.getTooltip().empty()); // a choice's buttons carry the tooltips

        // The middle of a knob's travel stands for the skew centre.
        const auto& range = info.range;
        // Half the travel is 0.5 to the power 1/skew of the span. For a range of 0 to 10 with its
        // centre at 2.5 the skew must be 0.5, as 0.5 squared is 0.25 and 0.25 of 10 is 2.5.
        // Without a centre the plain midpoint is expected, which means a skew of 1.
        const float middle = range.start + (range.end - range.start) * std::pow (0.5f, 1.0f / range.skew());
        EXPECT_NEAR (middle, range.skewCentre.value_or ((range.start + range.end) / 2.0f), 1.0e-5f);

        // A choice's value is the index of its button, so four choices end at 3. Other parameters
        // need both text functions, as they have no list of names to read from.
        if (info.isChoice())
            EXPECT_EQ (info.range.end, static_cast<float> (info.numChoices - 1));
        else
            EXPECT_TRUE (info.valueToText != nullptr && info.textToValue != nullptr);
    }

    // Ids are matched with their letter case, unlike program names, and an unknown or empty id
    // gives null.
    EXPECT_EQ (schluerf::Parameters::find ("Type"), nullptr);
    EXPECT_EQ (schluerf::Parameters::find (""), nullptr);
}

// Compares field by field and exactly, since the values should be passed on and not computed anew.
// A field added to the settings needs its own line here, or a difference in it goes unnoticed.
void expectSameSettings (const schluerf::SoundSettings& actual, const schluerf::SoundSettings& expected)
{
    EXPECT_EQ (actual.type, expected.type);
    EXPECT_EQ (actual.oneShot, expected.oneShot);
    EXPECT_EQ (actual.pressure, expected.pressure);
    EXPECT_EQ (actual.length, expected.length);
    EXPECT_EQ (actual.roughness, expected.roughness);
    EXPECT_EQ (actual.fizz, expected.fizz);
    EXPECT_EQ (actual.vowel, expected.vowel);
    EXPECT_EQ (actual.opening, expected.opening);
    EXPECT_EQ (actual.throat, expected.throat);
    EXPECT_EQ (actual.release, expected.release);
}

TEST (ParameterTable, TheDefaultsPlayAsTheEnginesFreshVoice)
{
    // Ties two separate sets of defaults together: the table's and the member initialisers of the
    // settings. Changing one without the other fails here.
    expectSameSettings (schluerf::Parameters::soundSettingsOf (schluerf::Parameters::defaultValues()),
                        schluerf::SoundSettings{});
}

TEST (ParameterTable, EveryFactorySoundReachesTheVoicesAsItsRowSays)
{
    for (int program = 0; program < schluerf::FactorySounds::getNumPrograms(); ++program)
    {
        SCOPED_TRACE (schluerf::FactorySounds::nameOfProgram (program));
        schluerf::Parameters::Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = schluerf::FactorySounds::getProgramValue (program, *schluerf::Parameters::all[i]);

        schluerf::SoundSettings expected;
        // The fixed indices repeat the order of the parameter table on purpose, so a mix-up in the
        // conversion shows. Inserting or moving a parameter means renumbering these lines.
        expected.type = static_cast<schluerf::Type> (static_cast<int> (values[0]));
        expected.oneShot = values[1] == 1.0f;
        expected.pressure = values[2];
        expected.length = values[3];
        expected.roughness = values[4];
        expected.fizz = values[5];
        expected.vowel = values[6];
        expected.opening = values[7];
        expected.throat = values[8];
        expected.release = values[9];
        expectSameSettings (schluerf::Parameters::soundSettingsOf (values), expected);
    }
}

TEST (ParameterTable, TheVowelsLieEvenlyAlongTheKnobAndReadAsTheirNames)
{
    const int count = static_cast<int> (std::size (schluerf::Parameters::vowels));
    // The positions below are divided by 4, which is right for five vowels only: 0, 0.25, 0.5,
    // 0.75 and 1.
    ASSERT_EQ (count, 5);

    for (int i = 0; i < count; ++i)
    {
        const auto& vowel = schluerf::Parameters::vowels[i];
        SCOPED_TRACE (vowel.name);
        EXPECT_EQ (vowel.position, static_cast<float> (i) / 4.0f);
        EXPECT_EQ (schluerf::Parameters::vowelIndexOf (vowel.position), i);
        EXPECT_EQ (schluerf::Parameters::vowel.toText (vowel.position), vowel.name);
        EXPECT_EQ (schluerf::Parameters::vowel.fromText (vowel.name), vowel.position);
        EXPECT_EQ (schluerf::Parameters::vowel.fromText (vowel.small), vowel.position); // the small letter too
        EXPECT_EQ (schluerf::PlainText::inSmallLetters (vowel.name), vowel.small);
    }
}

//==============================================================================
struct NumberCase
{
    const char* text;
    std::optional<double> number;
    const char* rest;
};

TEST (PlainText, ReadsALeadingNumberWithAPointWhateverFollows)
{
    // Each case gives the input, the number expected and the text left after it. Blanks before the
    // number are skipped, an exponent without digits stays in the rest ("1e" gives 1 and "e"), and
    // a comma ends the number. Words such as "nan" and "inf" are no numbers, nor is "1e400", which
    // is too large for a double.
    const NumberCase cases[] = {
        { "2.5", 2.5, "" },
        { "  -2.25ms ", -2.25, "ms" },
        { "+3 dB", 3.0, " dB" },
        { "5.", 5.0, "" },
        { ".5 s", 0.5, " s" },
        { "1e3", 1000.0, "" },
        { "1e", 1.0, "e" },
        { "2,5", 2.0, ",5" },
        { "80%", 80.0, "%" },
        { "", std::nullopt, "" },
        { " \t", std::nullopt, "" },
        { "laut", std::nullopt, "" },
        { "-", std::nullopt, "" },
        { "+-3", std::nullopt, "" },
        { "+", std::nullopt, "" },
        { "nan", std::nullopt, "" },
        { "inf", std::nullopt, "" },
        { "-infinity", std::nullopt, "" },
        { "1e400", std::nullopt, "" },
        { "0x10", 0.0, "x10" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\"");
        // A marker that shows whether the reader wrote to it: without a number the rest must be
        // left as it was.
        std::string_view rest = "untouched";
        const auto number = schluerf::PlainText::readLeadingNumber (c.text, rest);
        EXPECT_EQ (number, c.number);
        EXPECT_EQ (rest, c.number.has_value() ? std::string_view (c.rest) : std::string_view ("untouched"));
    }
}

//==============================================================================
TEST (FactorySoundsTable, ProgramsAreTheStandardThenTheSoundsFoundByNameInAnyLetterCase)
{
    // One program more than there are sounds, as the standard takes number 0 and the sound at
    // index i becomes program i + 1.
    ASSERT_EQ (schluerf::FactorySounds::getNumPrograms(),
               static_cast<int> (schluerf::FactorySounds::sounds.size()) + 1);
    EXPECT_STREQ (schluerf::FactorySounds::nameOfProgram (0), schluerf::FactorySounds::standardName);
    EXPECT_EQ (schluerf::FactorySounds::findProgram ("standard"), 0);

    for (std::size_t i = 0; i < schluerf::FactorySounds::sounds.size(); ++i)
    {
        const auto& sound = schluerf::FactorySounds::sounds[i];
        const int program = static_cast<int> (i) + 1;
        SCOPED_TRACE (sound.name);

        EXPECT_STREQ (schluerf::FactorySounds::nameOfProgram (program), sound.name);
        EXPECT_EQ (schluerf::FactorySounds::findProgram (sound.name), program);
        EXPECT_EQ (schluerf::FactorySounds::findProgram (schluerf::PlainText::inSmallLetters (sound.name)), program);

        for (const auto* parameter : schluerf::Parameters::all)
            EXPECT_EQ (schluerf::FactorySounds::getProgramValue (program, *parameter), sound.valueOf (*parameter));
    }

    // Capitals with umlauts, as a musician may type them.
    EXPECT_EQ (schluerf::FactorySounds::findProgram ("R\xc3\x9cLPSTROMPETE"), 4);
    // The umlaut is spelled as its two UTF-8 bytes, so the source file's encoding plays no part.
    // The expected numbers are table positions plus one and change when rows are moved.
    EXPECT_EQ (schluerf::FactorySounds::findProgram ("B\xc3\x84UERCHEN"), 5);

    // The number of programs is itself the first one past the end. Outside the list the name is
    // empty and each parameter falls back to its default.
    for (const int program : { -1, schluerf::FactorySounds::getNumPrograms(), 1000 })
    {
        EXPECT_STREQ (schluerf::FactorySounds::nameOfProgram (program), "") << program;
        for (const auto* parameter : schluerf::Parameters::all)
            EXPECT_EQ (schluerf::FactorySounds::getProgramValue (program, *parameter), parameter->defaultValue);
    }

    // Names must match whole: a leading blank, an added digit or a missing umlaut finds nothing.
    for (const auto* unknown : { "", " Standard", "Wasserfall", "Standard2", "Rulpstrompete" })
        EXPECT_FALSE (schluerf::FactorySounds::findProgram (unknown).has_value()) << unknown;
}

//==============================================================================
TEST (MidiFacts, BendRangesStayWithinTheLimitAndControllersReachBothEnds)
{
    // Pairs of the range asked for and the range kept: below 0 becomes 0, above 96 becomes 96, and
    // both limits themselves pass unchanged.
    const std::pair<int, int> ranges[] = {
        { -5, 0 }, { 0, 0 }, { 2, 2 }, { 48, 48 }, { 96, 96 }, { 97, 96 }, { std::numeric_limits<int>::max(), 96 }
    };
    for (const auto& [asked, kept] : ranges)
        EXPECT_EQ (schluerf::Midi::bendRangeWithinLimits (asked), kept) << asked;

    EXPECT_LE (schluerf::Midi::defaultPerNoteBendRange, schluerf::Midi::maxBendRange);
    EXPECT_LE (schluerf::Midi::defaultMasterBendRange, schluerf::Midi::maxBendRange);

    // The three points cannot lie on one straight line: the middle of 0 to 127 is 63.5, which no
    // whole controller value hits, yet the centre must give exactly 0 and both ends exactly -1 and
    // 1.
    EXPECT_EQ (schluerf::Midi::timbreOf (0), -1.0f);
    EXPECT_EQ (schluerf::Midi::timbreOf (schluerf::Midi::timbreCentre), 0.0f);
    EXPECT_EQ (schluerf::Midi::timbreOf (127), 1.0f);
    EXPECT_EQ (schluerf::Midi::pressureOf (0), 0.0f);
    EXPECT_EQ (schluerf::Midi::pressureOf (127), 1.0f);
}
} // namespace
