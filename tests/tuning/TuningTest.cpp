// The keyboard's tuning: plain equal temperament unless told otherwise, bit for bit, and any
// Scala scale laid on the keys exactly as its keyboard mapping says, silent keys included.

#include <gtest/gtest.h>

#include "tuning/TuningFromScale.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace schluerf;

namespace
{

constexpr double middleC = 261.6255653; // the equal-tempered C4, 440 * 2^(-9/12)
// A hundredth of a cent is a frequency ratio of about 1.000006. A float near 127 moves in steps of
// 2^-17 semitone, under 0.001 cent, so rounding a pitch to float stays well inside this.
constexpr double withinCents = 0.01;

// Signed distance: 1200 for an octave above, 0 for a match. A silent key's 0 Hz gives minus
// infinity, so an EXPECT_NEAR around this fails rather than slipping through.
double centsBetween (double frequency, double expected)
{
    return 1200.0 * std::log2 (frequency / expected);
}

double equalTempered (int key)
{
    return 440.0 * std::pow (2.0, (key - 69) / 12.0);
}

// A text that fails to parse is recorded as a failure, but the test runs on with an empty default
// scale: gtest's ASSERT macros cannot be used in a function that returns a value.
ScalaScale readScale (const std::string& text)
{
    auto result = parseScalaScale (text);
    EXPECT_TRUE (result.ok()) << result.error.message;
    return result.value.value_or (ScalaScale{});
}

KeyboardMapping readMapping (const std::string& text)
{
    auto result = parseKeyboardMapping (text);
    EXPECT_TRUE (result.ok()) << result.error.message;
    return result.value.value_or (KeyboardMapping{});
}

// A null mapping asks for the layout without one. The fallback Tuning{} is itself equal
// temperament, so after a refusal the equal temperament checks would still pass; the EXPECT_TRUE
// here is what makes the test fail.
Tuning tuningOf (const ScalaScale& scale, const KeyboardMapping* mapping = nullptr)
{
    auto result = tuningFromScale (scale, mapping);
    EXPECT_TRUE (result.ok()) << result.error.message;
    return result.value.value_or (Tuning{});
}

/** Twelve steps of 100 cents, written as the musician would. */
std::string twelveEqualSteps()
{
    std::string text = "12 equal\n12\n";
    // The ".0" matters: Scala reads a number with a period as cents and one without as a ratio, so
    // a bare 100 would mean 100/1. The last step, 1200.0, is the scale's period.
    for (int i = 1; i <= 12; ++i)
        text += std::to_string (100 * i) + ".0\n";
    return text;
}

// Degree 0, the 1/1, is implied by the format and not written; the closing 2/1 is the period and
// not a thirteenth note.
const std::string justScale = "5-limit\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
// The same scale indexed by degree within the octave, 0 to 11: it adds the implied 1.0 and leaves
// out the 2/1, which the tests apply as a power of two instead.
const double justRatios[] = { 1.0,         16.0 / 15.0, 9.0 / 8.0, 6.0 / 5.0, 5.0 / 4.0, 4.0 / 3.0,
                              45.0 / 32.0, 3.0 / 2.0,   8.0 / 5.0, 5.0 / 3.0, 9.0 / 5.0, 15.0 / 8.0 };

// In order: map size 12, first key 0, last key 127, middle key 60, reference key 69, its
// frequency, the octave degree 12, then one scale degree for each of the twelve map entries.
const std::string a440 = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

//==============================================================================
// Equal temperament and the tuning's own arithmetic.

TEST (Tuning, DefaultIsEqualTemperamentBitForBit)
{
    const Tuning tuning;
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        // Exact comparison is fair here because whole numbers from 0 to 127 have exact float
        // values.
        EXPECT_EQ (tuning.pitch[static_cast<std::size_t> (key)], static_cast<float> (key)) << "key " << key;
        EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]) << "key " << key;
        EXPECT_NEAR (tuning.frequencyOf (key), equalTempered (key), 1.0e-9 * equalTempered (key)) << "key " << key;
    }
    EXPECT_TRUE (tuning.isEqualTemperament());
    EXPECT_EQ (tuning.frequencyOf (69), 440.0);
}

TEST (Tuning, AnyDepartureIsNoLongerEqualTemperament)
{
    struct Case
    {
        const char* what;
        void (*change) (Tuning&);
    };
    // The second case moves one pitch by a single float step, 127 + 2^-17, so a comparison with
    // any tolerance would miss it; 200 only gives the direction. The third leaves the pitches
    // alone, so the mapped flags have to count too.
    const Case cases[] = {
        { "a quarter tone", [] (Tuning& t) { t.pitch[60] = 60.5f; } },
        { "the smallest step", [] (Tuning& t) { t.pitch[127] = std::nextafter (127.0f, 200.0f); } },
        { "a silent key", [] (Tuning& t) { t.mapped[0] = false; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Tuning tuning;
        c.change (tuning);
        EXPECT_FALSE (tuning.isEqualTemperament());
        EXPECT_NE (tuning, Tuning{});
    }
}

TEST (Tuning, ConvertsBetweenHertzAndPitch)
{
    struct Case
    {
        double hz;
        double pitch;
    };
    // Octaves make these easy to check by hand: 27.5 Hz is 440 / 16, four octaves down, so 69 - 48
    // = 21.
    const Case cases[] = { { 440.0, 69.0 }, { 880.0, 81.0 }, { 220.0, 57.0 }, { 27.5, 21.0 }, { middleC, 60.0 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Tuning::pitchOfFrequency (c.hz), c.pitch, 1.0e-7) << c.hz << " Hz";
        EXPECT_NEAR (Tuning::frequencyOfPitch (c.pitch), c.hz, 1.0e-7 * c.hz) << "pitch " << c.pitch;
    }
}

TEST (Tuning, TheLimitsAreThePitchesOf8HzAnd20kHz)
{
    EXPECT_EQ (Tuning::minFrequency, 8.0);
    EXPECT_EQ (Tuning::maxFrequency, 20000.0);
    // In numbers, the limits are about -0.376 and 135.076, so keys 0 to 127 in equal temperament
    // lie inside them with room on both sides.
    EXPECT_NEAR (Tuning::minPitch, 69.0 + 12.0 * std::log2 (8.0 / 440.0), 1.0e-12);
    EXPECT_NEAR (Tuning::maxPitch, 69.0 + 12.0 * std::log2 (20000.0 / 440.0), 1.0e-12);
}

TEST (Tuning, APitchBeyondTheLimitsIsHeldThereAndStillSounds)
{
    struct Case
    {
        double pitch;
        double expectedHz;
    };
    // The last two cases lie just inside the limits of about -0.376 and 135.076 and must come
    // through unchanged; the others lie outside, infinities included, and must land on the nearer
    // limit.
    const Case cases[] = {
        { -10.0, 8.0 },
        { -1.0, 8.0 },
        { 136.0, 20000.0 },
        { 1000.0, 20000.0 },
        { std::numeric_limits<double>::infinity(), 20000.0 },
        { -std::numeric_limits<double>::infinity(), 8.0 },
        { -0.3, 440.0 * std::pow (2.0, (-0.3 - 69.0) / 12.0) },
        { 135.0, 440.0 * std::pow (2.0, (135.0 - 69.0) / 12.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pitch);
        Tuning tuning;
        // Silenced first, so that the check after setPitch shows that setting a pitch also makes
        // the key sound.
        tuning.mapped[64] = false;
        tuning.setPitch (64, c.pitch);
        EXPECT_TRUE (tuning.mapped[64]);
        const double hz = tuning.frequencyOf (64);
        EXPECT_NEAR (centsBetween (hz, c.expectedHz), 0.0, withinCents);
        // These two bounds are strict, without the 0.01 cent of leeway above: rounding the held
        // pitch must not carry the frequency past either limit.
        EXPECT_GE (hz, Tuning::minFrequency);
        EXPECT_LE (hz, Tuning::maxFrequency);
    }
}

TEST (Tuning, ASilentOrMissingKeyHasNoFrequency)
{
    Tuning tuning;
    tuning.mapped[61] = false;
    EXPECT_EQ (tuning.frequencyOf (61), 0.0);
    // The keys just below and just above the keyboard answer 0 like a silent key, so a caller can
    // treat 0 Hz as "no sound" without checking the range first.
    EXPECT_EQ (tuning.frequencyOf (-1), 0.0);
    EXPECT_EQ (tuning.frequencyOf (128), 0.0);
    EXPECT_GT (tuning.frequencyOf (60), 0.0);
}

TEST (Tuning, IsAValueACopyOfWhichChangesAlone)
{
    const Tuning original;
    Tuning copy = original;
    copy.setPitch (60, 60.25);
    copy.mapped[61] = false;
    EXPECT_TRUE (original.isEqualTemperament());
    // 60.25 has an exact float value, so the comparison needs no tolerance.
    EXPECT_EQ (copy.pitch[60], 60.25f);
}

//==============================================================================
// A scale on the keyboard.

TEST (TuningFromScale, TwelveEqualStepsGiveEqualTemperamentBitForBit)
{
    const auto scale = readScale (twelveEqualSteps());
    struct Case
    {
        const char* what;
        std::string mapping; // empty: none
    };
    // A map size of 0 means linear: each key is one degree further. In the third case degree 0
    // sits on A4 itself; in the fourth it sits on key 60 and the reference key is degree 9, 900
    // cents up. Either way the pitches must come out as exact whole numbers.
    const Case cases[] = {
        { "no mapping", "" },
        { "A4 at 440 Hz", a440 },
        { "linear, A4 at 440 Hz", "0\n0\n127\n69\n69\n440.0\n0\n" },
        { "linear from middle C, A4 at 440 Hz", "0\n0\n127\n60\n69\n440.0\n0\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mapping = c.mapping.empty() ? KeyboardMapping{} : readMapping (c.mapping);
        // The null pointer is what says "no mapping"; the default KeyboardMapping built above is
        // then not passed on.
        const auto tuning = tuningOf (scale, c.mapping.empty() ? nullptr : &mapping);
        EXPECT_TRUE (tuning.isEqualTemperament());
        EXPECT_EQ (tuning, Tuning{});
    }
}

// Equal temperament has one home as a scale: what a keyboard mapping without a scale of its own
// lays out, and with no mapping the default tuning itself.
TEST (TuningFromScale, TheEqualTemperamentScaleIsTwelveEqualStepsWhereverItIsLaid)
{
    const auto written = readScale (twelveEqualSteps());
    const auto equal = equalTemperamentScale();
    // Whole multiples of 100 are exact in a double, so the two lists can be compared without
    // tolerance.
    EXPECT_EQ (equal.cents, written.cents);
    EXPECT_EQ (equal.period(), 1200.0);
    EXPECT_EQ (tuningOf (equal), Tuning{});

    // Four different layouts: the plain one, a limited key range, a map of five keys, and one with
    // silent keys at another reference frequency. Whole tunings are compared, so the silent keys
    // must agree as well.
    for (const auto* mappingText :
         { a440.c_str(), "0\n48\n72\n60\n60\n261.6255653\n0\n", "5\n0\n127\n60\n60\n261.6255653\n12\n0\n2\n4\n7\n9\n",
           "12\n0\n127\n60\n69\n432.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n" })
    {
        SCOPED_TRACE (mappingText);
        const auto mapping = readMapping (mappingText);
        EXPECT_EQ (tuningOf (equal, &mapping), tuningOf (written, &mapping));
    }
}

TEST (TuningFromScale, NineteenEqualStepsFromMiddleC)
{
    std::string text = "19 equal\n19\n";
    // std::to_string writes six decimals, so a step is off by at most 0.0000005 cent, and the
    // nineteenth reads 1200.000000. The decimals also mark the values as cents.
    for (int i = 1; i <= 19; ++i)
        text += std::to_string (1200.0 * i / 19.0) + "\n";

    const auto tuning = tuningOf (readScale (text));
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        ASSERT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]);
        const double expected = middleC * std::pow (2.0, (key - 60) / 19.0);
        EXPECT_NEAR (centsBetween (tuning.frequencyOf (key), expected), 0.0, withinCents) << "key " << key;
    }
}

TEST (TuningFromScale, WithoutAMappingDegreeZeroIsMiddleC)
{
    const auto tuning = tuningOf (readScale (justScale));
    EXPECT_EQ (tuning.pitch[60], 60.0f);
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const int i = key - 60;
        // Keys below 60 need rounding down, not towards zero. For key 59, i is -1 and octaves is
        // -1, giving index 11 and 15/8 an octave lower; truncation would give octave 0 and index
        // -1, outside the array.
        const int octaves = static_cast<int> (std::floor (i / 12.0));
        const double expected = middleC * justRatios[i - 12 * octaves] * std::pow (2.0, octaves);
        ASSERT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]);
        EXPECT_NEAR (centsBetween (tuning.frequencyOf (key), expected), 0.0, withinCents) << "key " << key;
    }
}

TEST (TuningFromScale, JustIntonationWithA4At440Hz)
{
    const auto mapping = readMapping (a440);
    const auto tuning = tuningOf (readScale (justScale), &mapping);

    // The reference key must meet its frequency exactly, not just within the tolerance.
    EXPECT_EQ (tuning.frequencyOf (69), 440.0);

    // A is 5/3 above C, so C4 is 440 * 3/5 = 264 Hz; the others follow from their ratios.
    struct Case
    {
        int key;
        double hz;
    };
    // Worked examples: key 59 is 264 * 15/8 / 2 = 247.5. Key 127 is 67 keys up, five octaves and
    // degree 7, so 264 * 32 * 3/2 = 12672. Key 0 is 264 / 32 = 8.25, just above the 8 Hz limit.
    const Case cases[] = { { 60, 264.0 }, { 61, 281.6 },  { 62, 297.0 }, { 64, 330.0 }, { 65, 352.0 },
                           { 67, 396.0 }, { 71, 495.0 },  { 72, 528.0 }, { 59, 247.5 }, { 57, 220.0 },
                           { 48, 132.0 }, { 47, 123.75 }, { 81, 880.0 }, { 0, 8.25 },   { 127, 12672.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (centsBetween (tuning.frequencyOf (c.key), c.hz), 0.0, withinCents) << "key " << c.key;

    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const int i = key - 60;
        const int octaves = static_cast<int> (std::floor (i / 12.0));
        const double expected = 440.0 * 3.0 / 5.0 * justRatios[i - 12 * octaves] * std::pow (2.0, octaves);
        EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]);
        EXPECT_NEAR (centsBetween (tuning.frequencyOf (key), expected), 0.0, withinCents) << "key " << key;
    }
}

struct KeyCase
{
    int key;
    double cents; // above the reference frequency; NAN for a silent key
};

struct MappingCase
{
    const char* what;
    std::string scale;
    std::string mapping;
    // Must repeat the frequency written in the mapping text, since the expected values are worked
    // out from this field.
    double referenceHz;
    std::vector<KeyCase> keys;
};

// NaN compares unequal even to itself, so a silent entry has to be recognised with std::isnan.
const double silent = std::numeric_limits<double>::quiet_NaN();

// The rule behind the numbers: with i = key - middle key, the map entry is i modulo the map size,
// and each whole repetition, rounded down, adds the octave degree. Degrees outside the scale then
// wrap by its period. In the pentatonic case key 59 has i = -1: entry 4 is degree 9, less 12 gives
// -3, or -300 cents.
std::vector<MappingCase> mappingCases()
{
    const std::string justMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    auto cents = [] (double ratio) { return 1200.0 * std::log2 (ratio); };
    // About 884.36 cents. Only the first case has a reference key other than its middle key, so
    // only its expectations subtract this; key 60 there comes out at 264 Hz.
    const double a = cents (5.0 / 3.0); // the reference A above C

    return {
        { "white keys only, black keys silent",
          justMajor,
          "12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n",
          440.0,
          { { 60, -a },
            { 61, silent },
            { 62, cents (9.0 / 8.0) - a },
            { 64, cents (5.0 / 4.0) - a },
            { 65, cents (4.0 / 3.0) - a },
            { 66, silent },
            { 67, cents (3.0 / 2.0) - a },
            { 69, 0.0 },
            { 70, silent },
            { 71, cents (15.0 / 8.0) - a },
            { 72, 1200.0 - a },
            { 59, cents (15.0 / 8.0) - 1200.0 - a }, // i = -1: entry 11, one repetition down
            { 58, silent },                          // i = -2: entry 10 is an x
            { 48, -1200.0 - a },
            { 47, cents (15.0 / 8.0) - 2400.0 - a } } },
        { "keys outside first..last are silent",
          twelveEqualSteps(),
          "0\n48\n72\n60\n60\n261.6255653\n0\n",
          middleC,
          { { 0, silent },
            { 47, silent },
            { 48, -1200.0 },
            { 60, 0.0 },
            { 72, 1200.0 },
            { 73, silent },
            { 127, silent } } },
        { "a pentatonic map of 5 keys, below the middle key too",
          twelveEqualSteps(),
          "5\n0\n127\n60\n60\n261.6255653\n12\n0\n2\n4\n7\n9\n",
          middleC,
          { { 60, 0.0 },
            { 61, 200.0 },
            { 62, 400.0 },
            { 63, 700.0 },
            { 64, 900.0 },
            { 65, 1200.0 },
            { 59, -300.0 },      // i = -1: entry 4 (degree 9), one repetition (12 degrees) down
            { 55, -1200.0 },     // i = -5: entry 0, one repetition down
            { 54, -1500.0 },     // i = -6: entry 4, two repetitions down
            { 50, -2400.0 } } }, // i = -10: entry 0, two repetitions down
        // As Scala reads it: a formal octave of 0 is the scale's own period, its size in degrees.
        { "octave degree 0 climbs by the scale's period",
          twelveEqualSteps(),
          "2\n0\n127\n60\n60\n261.6255653\n0\n0\n4\n",
          middleC,
          { { 60, 0.0 },
            { 61, 400.0 },
            { 62, 1200.0 },
            { 63, 1600.0 },
            { 59, -800.0 },
            { 58, -1200.0 },
            { 56, -2400.0 } } },
        { "degrees beyond the scale climb by periods",
          "Three\n3\n400.0\n700.0\n1200.0\n",
          "2\n0\n127\n60\n60\n200.0\n3\n0\n4\n",
          200.0,
          { { 60, 0.0 },
            { 61, 1600.0 },     // degree 4 = one period + pitch 1
            { 62, 1200.0 },     // degree 3 = one period
            { 63, 2800.0 },     // degree 7 = two periods + pitch 1
            { 59, 400.0 },      // degree 4 - 3 = 1
            { 58, -1200.0 },    // degree -3 = one period down
            { 57, -800.0 } } }, // i = -3: degree 4 - 2 * 3 = -2 = one period down + pitch 1
        { "a period other than the octave",
          "Tritave\n2\n9/7\n3/1\n",
          "0\n0\n127\n60\n60\n300.0\n0\n",
          300.0,
          { { 60, 0.0 },
            { 61, cents (9.0 / 7.0) },
            { 62, cents (3.0) },
            { 59, cents (9.0 / 7.0) - cents (3.0) },
            { 58, -cents (3.0) } } },
    };
}

TEST (TuningFromScale, FollowsTheMappingRuleKeyByKey)
{
    for (const auto& c : mappingCases())
    {
        SCOPED_TRACE (c.what);
        const auto mapping = readMapping (c.mapping);
        const auto tuning = tuningOf (readScale (c.scale), &mapping);
        for (const auto& k : c.keys)
        {
            if (std::isnan (k.cents))
            {
                EXPECT_FALSE (tuning.mapped[static_cast<std::size_t> (k.key)]) << "key " << k.key;
                EXPECT_EQ (tuning.frequencyOf (k.key), 0.0) << "key " << k.key;
                continue;
            }

            EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (k.key)]) << "key " << k.key;
            // Turns cents above the reference back into hertz: 1200 doubles it, -1200 halves it.
            const double expected = c.referenceHz * std::pow (2.0, k.cents / 1200.0);
            EXPECT_NEAR (centsBetween (tuning.frequencyOf (k.key), expected), 0.0, withinCents) << "key " << k.key;
        }
    }
}

TEST (TuningFromScale, PitchesBeyondHearingAreHeldAtTheLimitsAndStillSound)
{
    // One octave a key: from key 60, six keys up reach 16.7 kHz, seven 33 kHz; five keys down
    // reach 8.2 Hz, six 4.1 Hz.
    const auto tuning = tuningOf (readScale ("Octaves\n1\n2/1\n"));
    struct Case
    {
        int key;
        double hz;
    };
    // Keys 66 and 55 are the last on each side within the limits, 67 and 54 the first beyond. Key
    // 127 would be 67 octaves above middle C, so the hold must also cope with very distant
    // pitches.
    const Case cases[] = { { 66, middleC * 64.0 }, { 67, 20000.0 }, { 127, 20000.0 },
                           { 55, middleC / 32.0 }, { 54, 8.0 },     { 0, 8.0 } };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (c.key)]) << "key " << c.key;
        EXPECT_NEAR (centsBetween (tuning.frequencyOf (c.key), c.hz), 0.0, withinCents) << "key " << c.key;
    }

    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        EXPECT_GE (tuning.frequencyOf (key), Tuning::minFrequency) << "key " << key;
        EXPECT_LE (tuning.frequencyOf (key), Tuning::maxFrequency) << "key " << key;
    }
}

TEST (TuningFromScale, RefusesWhatCannotBeLaidOnTheKeys)
{
    const auto goodScale = readScale (justScale);
    const auto goodMapping = readMapping (a440);

    struct Case
    {
        const char* what;
        void (*spoil) (ScalaScale&, KeyboardMapping&);
    };
    // cents starts at degree 1, so cents[3] is the 5/4 and cents.back() the period. Map entry 9
    // belongs to the reference key, 69 - 60. An octave degree of 0 is valid, as an earlier case
    // shows; only below that is it refused.
    const Case cases[] = {
        { "a scale without pitches", [] (ScalaScale& s, KeyboardMapping&) { s.cents.clear(); } },
        { "a period of zero", [] (ScalaScale& s, KeyboardMapping&) { s.cents.back() = 0.0; } },
        { "a pitch that is not a number",
          [] (ScalaScale& s, KeyboardMapping&) { s.cents[3] = std::numeric_limits<double>::quiet_NaN(); } },
        { "the reference key on an x", [] (ScalaScale&, KeyboardMapping& m) { m.map[9] = KeyboardMapping::unmapped; } },
        { "fewer map entries than its size", [] (ScalaScale&, KeyboardMapping& m) { m.map.pop_back(); } },
        { "a key beyond the keyboard", [] (ScalaScale&, KeyboardMapping& m) { m.referenceKey = 128; } },
        { "the last key below the first",
          [] (ScalaScale&, KeyboardMapping& m)
          {
              m.firstKey = 100;
              m.lastKey = 20;
          } },
        { "a frequency of zero", [] (ScalaScale&, KeyboardMapping& m) { m.referenceFrequency = 0.0; } },
        { "a negative octave degree", [] (ScalaScale&, KeyboardMapping& m) { m.octaveDegree = -1; } },
        { "a negative degree", [] (ScalaScale&, KeyboardMapping& m) { m.map[0] = -5; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto scale = goodScale;
        auto mapping = goodMapping;
        // Shows that the untouched pair is accepted, so the refusal below can only come from the
        // one thing spoilt.
        ASSERT_TRUE (tuningFromScale (scale, &mapping).ok());
        c.spoil (scale, mapping);
        const auto result = tuningFromScale (scale, &mapping);
        EXPECT_FALSE (result.ok());
        EXPECT_FALSE (result.error.message.empty());
        // The values were changed after parsing, so there is no line of text to point at, and the
        // error must carry 0.
        EXPECT_EQ (result.error.line, 0);
    }
}

} // namespace
