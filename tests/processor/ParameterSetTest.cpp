/*
 * Checks what a host can see of the instrument's twelve parameters and how their values turn into
 * text and back. Most tests build a processor of their own and ask its parameter objects, so no
 * test depends on values another one left behind. Two of them skip the processor and call the
 * static functions of schluerf::Parameters, which lets them feed in floats that no host control
 * would send. Values come in two scales: plain ones, such as seconds or decibels, and the
 * normalised 0 to 1 that JUCE passes to hosts, and the two small helper functions convert between
 * them.
 */
#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
struct ParameterRow
{
    // The lookup key in the value tree state as well as the expected ID, so a changed ID fails
    // here.
    const char* id;
    // A hex escape swallows every hex digit that follows it, so a literal has to be split where
    // the next letter is one, as in "Aufrei\xc3\x9f" "en".
    const char* name; // UTF-8
    // Compared for equality with the result of a cast to AudioParameterChoice, so a parameter that
    // is a choice but should not be fails too.
    bool isChoice;
    // All in plain units, the default included: 2.5 for the length means 2.5 seconds, not a
    // position between 0 and 1.
    float start, end, interval, skew, defaultValue;
};

// The twelve parameters in the order a host sees them.
const ParameterRow parameterTable[] = {
    { "type", "Typ", true, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f },
    { "mode", "Spiel", true, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "pressure", "Druck", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.6f },
    { "length", "L\xc3\xa4nge", false, 0.2f, 8.0f, 0.01f, 0.4727066f, 2.5f },
    { "roughness", "Rauheit", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f },
    { "fizz", "Kohlens\xc3\xa4ure", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.3f },
    { "vowel", "Vokal", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "opening",
      "Aufrei\xc3\x9f"
      "en",
      false, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f },
    { "throat", "Kehle", false, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "release", "Ausklang", false, 0.01f, 2.0f, 0.001f, 0.3276903f, 0.2f },
    { "cellar", "Keller", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.2f },
    { "gain", "Lautst\xc3\xa4rke", false, -24.0f, 6.0f, 0.1f, 1.0f, 0.0f },
};

// Gives the text a host would show for a plain value. The id must belong to an existing parameter,
// because the result of the lookup is used directly.
juce::String textFor (processor::SchluerforgelProcessor& processor, const char* id, float plainValue,
                      int maximumLength = 1024)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    const auto& range = processor.getValueTreeState().getParameterRange (id);
    // getText expects a normalised value, so the plain one goes through the parameter's own range
    // first: -24 for the gain becomes 0, and 8 for the length becomes 1.
    return parameter->getText (range.convertTo0to1 (plainValue), maximumLength);
}
} // namespace

TEST (ParameterSet, HasTwelveParametersInHostOrderWithRangesAndDefaults)
{
    processor::SchluerforgelProcessor processor;
    const auto& parameters = processor.getParameters();
    // An assertion rather than an expectation, since the loop below indexes both lists up to 11.
    ASSERT_EQ (parameters.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        // Position counts as well as content: swapping two parameters in the processor fails here
        // even if nothing else about them changed.
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        // The 100 is a length limit, well above the longest name, so nothing is cut off before the
        // comparison.
        EXPECT_EQ (withId->getName (100), juce::String::fromUTF8 (row.name));
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        // The unit is already part of the text, as in "60 %", so a label would make hosts that
        // append it show the unit twice.
        EXPECT_EQ (withId->getLabel(), juce::String());

        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (withId) != nullptr, row.isChoice);

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The table holds the skews rounded to seven digits, hence the small tolerance.
        EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);

        // JUCE reports the default normalised, so it is converted back before it is compared with
        // the plain value in the table.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (withId->getDefaultValue()), row.defaultValue);
        // The raw value is already plain. Checking it too shows that a fresh processor really
        // starts at the default and does not merely declare it.
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

// The position of a name is the parameter's plain value, so the order matters as much as the
// wording: "Hickser" at index 3 is the 3.0 that ends the range of "type".
TEST (ParameterSet, ChoiceParametersOfferTheBurpTypesAndPlayModes)
{
    processor::SchluerforgelProcessor processor;
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter ("type"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.getValueTreeState().getParameter ("mode"));
    ASSERT_NE (type, nullptr);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (type->choices, (juce::StringArray{ "Bierbass", "Knurrer", "Blubberer", "Hickser" }));
    EXPECT_EQ (mode->choices, (juce::StringArray{ "Halten", "Einmalig" }));
}

TEST (ParameterSet, FreshProcessorShowsTheDefaultTexts)
{
    processor::SchluerforgelProcessor processor;
    const std::pair<const char*, const char*> expected[] = {
        { "type", "Bierbass" },  { "mode", "Halten" },    { "pressure", "60 %" },  { "length", "2.5 s" },
        { "roughness", "35 %" }, { "fizz", "30 %" },      { "vowel", "\xc3\x96" }, { "opening", "40 %" },
        { "throat", "Normal" },  { "release", "200 ms" }, { "cellar", "20 %" },    { "gain", "0.0 dB" },
    };

    for (const auto& [id, text] : expected)
    {
        SCOPED_TRACE (id);
        // The vowel's text is not ASCII, so the expected bytes must be decoded as UTF-8 before
        // they are compared.
        EXPECT_EQ (processor.getValueTreeState().getParameter (id)->getCurrentValueAsText(),
                   juce::String::fromUTF8 (text));
    }
}

// Calls the text functions directly with plain values, so neither the range nor its interval can
// shift a value away from the boundary under test.
TEST (ParameterSet, ValuesReadAsTheirTexts)
{
    using TextFunction = std::string (*) (float);
    const TextFunction percentText = schluerf::Parameters::percentText, lengthText = schluerf::Parameters::lengthText,
                       releaseText = schluerf::Parameters::releaseText, throatText = schluerf::Parameters::throatText,
                       vowelText = schluerf::Parameters::vowelText, gainText = schluerf::Parameters::gainText;
    struct Case
    {
        TextFunction text;
        float value;
        const char* expected;
    };

    // Most rows sit on either side of a switch. Length and release change from ms to s at one
    // second, with one decimal for length and two for release. 7.98 still reads as seconds while
    // 7.99 is "endlos". The throat is "Normal" from -0.33 to 0.33 inclusive. 0.99999994 is the
    // largest float below 1: in whole milliseconds it would round to 1000, yet it must read as one
    // second.
    const Case cases[] = {
        { percentText, 0.0f, "0 %" },
        { percentText, 1.0f, "100 %" },
        { percentText, 0.35f, "35 %" },
        { percentText, 0.6f, "60 %" },
        { lengthText, 0.2f, "200 ms" },
        { lengthText, 0.99f, "990 ms" },
        { lengthText, 1.0f, "1.0 s" },
        { lengthText, 2.5f, "2.5 s" },
        { lengthText, 7.98f, "8.0 s" },
        { lengthText, 7.99f, "endlos" },
        { lengthText, 8.0f, "endlos" },
        { releaseText, 0.01f, "10 ms" },
        { releaseText, 0.2f, "200 ms" },
        { releaseText, 0.999f, "999 ms" },
        { releaseText, 1.0f, "1.00 s" },
        { releaseText, 1.5f, "1.50 s" },
        { releaseText, 2.0f, "2.00 s" },
        { throatText, -1.0f, "Eng" },
        { throatText, -0.331f, "Eng" },
        { throatText, -0.33f, "Normal" },
        { throatText, 0.0f, "Normal" },
        { throatText, 0.33f, "Normal" },
        { throatText, 0.331f, "Weit" },
        { throatText, 1.0f, "Weit" },
        { vowelText, 0.0f, "U" },
        { vowelText, 0.124f, "U" },
        { vowelText, 0.125f, "O" },
        { vowelText, 0.374f, "O" },
        { vowelText, 0.375f, "\xc3\x96" },
        { vowelText, 0.5f, "\xc3\x96" },
        { vowelText, 0.625f, "A" },
        { vowelText, 0.874f, "A" },
        { vowelText, 0.875f, "\xc3\x84" },
        { vowelText, 1.0f, "\xc3\x84" },
        { gainText, -24.0f, "-24.0 dB" },
        { gainText, -0.1f, "-0.1 dB" },
        { lengthText, 0.99999994f, "1.0 s" },
        { releaseText, 0.99999994f, "1.00 s" }, // a hair below a second
        { gainText, 0.0f, "0.0 dB" },
        { gainText, 6.0f, "6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " -> " + juce::String::fromUTF8 (c.expected));
        // Both sides are UTF-8 bytes here, so no decoding is needed; only the trace message above
        // goes through juce::String.
        EXPECT_EQ (c.text (c.value), c.expected);
    }
}

// Checks that the parameter objects are wired to the right text functions; the boundaries
// themselves are covered by the direct calls above.
TEST (ParameterSet, HostsSeeTheParametersTexts)
{
    processor::SchluerforgelProcessor processor;
    EXPECT_EQ (textFor (processor, "length", 8.0f), "endlos");
    EXPECT_EQ (textFor (processor, "release", 1.5f), "1.50 s");
    EXPECT_EQ (textFor (processor, "throat", 1.0f), "Weit");
    EXPECT_EQ (textFor (processor, "type", 3.0f), "Hickser");
    EXPECT_EQ (textFor (processor, "mode", 1.0f), "Einmalig");
    EXPECT_EQ (textFor (processor, "gain", -24.0f, 2), "-24.0 dB"); // the length limit is ignored
}

// The skew is ln 0.5 / ln ((centre - start) / (end - start)). For the length that is ln 0.5 / ln
// (1.8 / 7.8), about 0.4727, and for the release ln 0.5 / ln (0.24 / 1.99), about 0.3277. Changing
// a range's ends without recomputing its skew moves the centre and fails here. Each tolerance is
// one interval of the parameter.
TEST (ParameterSet, SkewPutsTheCentreValueInTheMiddle)
{
    processor::SchluerforgelProcessor processor;
    EXPECT_NEAR (processor.getValueTreeState().getParameterRange ("length").convertFrom0to1 (0.5f), 2.0f, 0.01f);
    EXPECT_NEAR (processor.getValueTreeState().getParameterRange ("release").convertFrom0to1 (0.5f), 0.25f, 0.001f);
}

namespace
{
// The way back from textFor: getValueForText answers normalised, and the parameter's own
// conversion makes the result plain, so the expected values can be written in seconds or decibels.
float plainForText (processor::SchluerforgelProcessor& processor, const char* id, const juce::String& text)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValueForText (text));
}

struct TypedText
{
    const char* id;
    const char* text; // UTF-8
    float expected;   // plain value
};

// GoogleTest finds this by argument type, so it must stay in the same namespace as TypedText.
// Without it a failing case would be printed as raw bytes, pointers included.
void PrintTo (const TypedText& c, std::ostream* os)
{
    *os << c.id << " \"" << c.text << "\"";
}

class TypedIntoAHost : public ::testing::TestWithParam<TypedText>
{
};

TEST_P (TypedIntoAHost, ReadsAsThePlainValue)
{
    processor::SchluerforgelProcessor processor;
    const auto& c = GetParam();
    // For example, "20 s" lies beyond the length's range and gives its end, 8, while "80 dB"
    // carries the wrong unit for the pressure and gives its default, 0.6. The vowel "A" is the
    // fourth of five evenly spaced shapes, so 0.75.
    EXPECT_FLOAT_EQ (plainForText (processor, c.id, juce::String::fromUTF8 (c.text)), c.expected);
}

// What a musician types into a host's or the editor's value box: the parameter's own texts, in
// any letter case and spacing, or plain numbers. Beyond the range the nearest end; a text that is
// no value of the parameter gives its default.
INSTANTIATE_TEST_SUITE_P (
    OwnTextsNumbersAndNonsense, TypedIntoAHost,
    ::testing::Values (
        TypedText{ "type", "Knurrer", 1.0f }, TypedText{ "type", "hickser", 3.0f }, TypedText{ "type", "2", 2.0f },
        TypedText{ "type", "R\xc3\xbclpser", 0.0f }, TypedText{ "mode", "Einmalig", 1.0f },
        TypedText{ "mode", "halten", 0.0f }, TypedText{ "pressure", "80 %", 0.8f },
        TypedText{ "pressure", "80%", 0.8f }, TypedText{ "pressure", "0.25", 0.25f },
        TypedText{ "pressure", "laut", 0.6f }, TypedText{ "pressure", "80 dB", 0.6f },
        TypedText{ "length", "endlos", 8.0f }, TypedText{ "length", " ENDLOS ", 8.0f },
        TypedText{ "length", "500 ms", 0.5f }, TypedText{ "length", "2.5 s", 2.5f }, TypedText{ "length", "4", 4.0f },
        TypedText{ "length", "20 s", 8.0f }, TypedText{ "roughness", "35 %", 0.35f }, TypedText{ "vowel", "A", 0.75f },
        TypedText{ "vowel", "U", 0.0f }, TypedText{ "vowel", "\xc3\x96", 0.5f }, TypedText{ "vowel", "0.3", 0.3f },
        TypedText{ "vowel", "X", 0.5f }, TypedText{ "throat", "Weit", 1.0f }, TypedText{ "throat", "eng", -1.0f },
        TypedText{ "throat", "Normal", 0.0f }, TypedText{ "throat", "-0.5", -0.5f },
        TypedText{ "release", "200 ms", 0.2f }, TypedText{ "release", "1.50 s", 1.5f },
        TypedText{ "cellar", "0 %", 0.0f }, TypedText{ "gain", "-6 dB", -6.0f }, TypedText{ "gain", "+3 dB", 3.0f },
        TypedText{ "gain", "-30 dB", -24.0f }, TypedText{ "gain", "50 %", 0.0f }, TypedText{ "gain", "nan", 0.0f }));

// Compares texts rather than values, because a text rounds. Step 140 puts the vowel at 0.7, which
// reads "A"; "A" reads back as 0.75, a different value with the same text.
TEST (ParameterSet, EveryTextReadsBackAsAValueWithTheSameText)
{
    processor::SchluerforgelProcessor processor;

    for (auto* each : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (parameter->getParameterID());

        // 201 evenly spaced normalised positions, both ends included, so texts that stand for an
        // end of the range, such as "endlos", take part.
        for (int step = 0; step <= 200; ++step)
        {
            const auto text = parameter->getText (static_cast<float> (step) / 200.0f, 1024);
            EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 1024), text);
        }
    }
}

using testsupport::floatWithBits;

// One raw float with the three meanings expected of it, whichever parameter it might have come
// from.
struct RawValue
{
    // The label for failure messages; the NaN rows could not be told apart by their printed value.
    const char* what;
    // Plain, not normalised, and deliberately not limited to any parameter's range.
    float value;
    schluerf::Type type;
    bool oneShot;
    // From 0 to 4, in the order U, O, Ö, A, Ä that the vowel texts follow.
    int vowelIndex;
};

void PrintTo (const RawValue& c, std::ostream* os)
{
    *os << c.what;
}

class RawParameterValue : public ::testing::TestWithParam<RawValue>
{
};

// Each value goes through all three functions. 2.9 is cut to 2, Blubberer; it is above one half,
// so one-shot; and it lies past the vowel's end at 1, so index 4.
TEST_P (RawParameterValue, MeansAValidTypeModeAndVowel)
{
    const auto& c = GetParam();
    // Converting a NaN, an infinity or 1e30 to an integer is undefined in C++, and every ordered
    // comparison with a NaN is false, so a plain clamp may let one through. The extreme rows hold
    // the functions to a valid answer for such input as well.
    EXPECT_EQ (schluerf::Parameters::burpTypeOf (c.value), c.type);
    EXPECT_EQ (schluerf::Parameters::isOneShot (c.value), c.oneShot);
    EXPECT_EQ (schluerf::Parameters::vowelIndexOf (c.value), c.vowelIndex);
}

constexpr auto bierbass = schluerf::Type::Bierbass;
constexpr auto knurrer = schluerf::Type::Knurrer;
constexpr auto blubberer = schluerf::Type::Blubberer;
constexpr auto hickser = schluerf::Type::Hickser;

// The type cuts the fraction off, the mode is one-shot above one half, the vowel takes the nearest
// of its five shapes with halves rounded up; beyond the ranges the nearest end, and a value that is
// not a number, whatever its bits, the first of each.
INSTANTIATE_TEST_SUITE_P (
    InRangeBeyondAndNotANumber, RawParameterValue,
    ::testing::Values (RawValue{ "0", 0.0f, bierbass, false, 0 }, RawValue{ "0.124", 0.124f, bierbass, false, 0 },
                       RawValue{ "0.125", 0.125f, bierbass, false, 1 }, RawValue{ "0.5", 0.5f, bierbass, false, 2 },
                       RawValue{ "0.51", 0.51f, bierbass, true, 2 }, RawValue{ "0.875", 0.875f, bierbass, true, 4 },
                       RawValue{ "1", 1.0f, knurrer, true, 4 }, RawValue{ "2.9", 2.9f, blubberer, true, 4 },
                       RawValue{ "3.9", 3.9f, hickser, true, 4 }, RawValue{ "7.5", 7.5f, hickser, true, 4 },
                       RawValue{ "-0.5", -0.5f, bierbass, false, 0 }, RawValue{ "1e30", 1.0e30f, hickser, true, 4 },
                       RawValue{ "-1e30", -1.0e30f, bierbass, false, 0 },
                       RawValue{ "+inf", std::numeric_limits<float>::infinity(), hickser, true, 4 },
                       RawValue{ "-inf", -std::numeric_limits<float>::infinity(), bierbass, false, 0 },
                       RawValue{ "quiet NaN", std::numeric_limits<float>::quiet_NaN(), bierbass, false, 0 },
                       RawValue{ "NaN 0x7fc00001", floatWithBits (0x7fc00001), bierbass, false, 0 },
                       RawValue{ "NaN 0xffc12345", floatWithBits (0xffc12345), bierbass, false, 0 },
                       RawValue{ "signalling NaN 0x7f800001", floatWithBits (0x7f800001), bierbass, false, 0 }));
} // namespace
