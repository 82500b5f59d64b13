// The scales that come with the instrument read without complaint and sound as their names
// promise. SCHLUERF_TUNINGS_DIR names the folder resources/tunings.

#include <gtest/gtest.h>

#include "tuning/TuningFromScale.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#ifndef SCHLUERF_TUNINGS_DIR
#error "SCHLUERF_TUNINGS_DIR must name the folder resources/tunings"
#endif

using namespace schluerf;

namespace
{

// C4 in equal temperament with A4 at 440 Hz, nine semitones below it: 440 * 2^(-9/12).
constexpr double middleC = 261.6255653;
// Far below what can be heard: at middle C it is about 0.0015 Hz. Frequencies are compared in
// cents so that the same bound is equally strict on low and high keys.
constexpr double withinCents = 0.01;

// Opens the file in binary mode so that its line ends reach the parser as they are stored. A
// missing file records a failure and gives an empty string, which the parser then refuses as well.
std::string shipped (const std::string& name)
{
    std::ifstream file (std::string (SCHLUERF_TUNINGS_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE (file.good()) << name;
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

// Uses EXPECT because a gtest ASSERT returns without a value and cannot stand in a function that
// returns one. After a failure value_or supplies an empty scale, so the caller carries on without
// touching an empty optional.
ScalaScale shippedScale (const std::string& name)
{
    auto result = parseScalaScale (shipped (name));
    EXPECT_TRUE (result.ok()) << name << ": " << result.error.message;
    return result.value.value_or (ScalaScale{});
}

KeyboardMapping a440()
{
    auto result = parseKeyboardMapping (shipped ("a440.kbm"));
    EXPECT_TRUE (result.ok()) << result.error.message;
    return result.value.value_or (KeyboardMapping{});
}

// Signed: positive when the frequency is too high, 1200 when it is an octave above the expected
// one.
double centsBetween (double frequency, double expected)
{
    return 1200.0 * std::log2 (frequency / expected);
}

TEST (ShippedTunings, TheKeyboardMappingPutsA4At440Hz)
{
    const auto mapping = a440();
    EXPECT_EQ (mapping.size, 12);
    EXPECT_EQ (mapping.firstKey, 0);
    EXPECT_EQ (mapping.lastKey, 127);
    EXPECT_EQ (mapping.middleKey, 60);
    EXPECT_EQ (mapping.referenceKey, 69);
    EXPECT_EQ (mapping.referenceFrequency, 440.0);
    EXPECT_EQ (mapping.octaveDegree, 12);
    // The extra parentheses keep the preprocessor from splitting the list at its commas into
    // further macro arguments.
    EXPECT_EQ (mapping.map, (std::vector<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }));
}

TEST (ShippedTunings, NineteenEqualStepsToAnExactOctave)
{
    const auto scale = shippedScale ("19-edo.scl");
    // The loop and the keys below rest on 19 pitches, so a wrong count ends the test here.
    ASSERT_EQ (scale.cents.size(), 19u);
    EXPECT_EQ (scale.period(), 1200.0);
    // The unison is not stored, so index 0 is already the first step, 1200 / 19 or about 63.158
    // cents, and index 18 is the octave.
    for (std::size_t i = 0; i < scale.cents.size(); ++i)
        EXPECT_NEAR (scale.cents[i], 1200.0 * static_cast<double> (i + 1) / 19.0, 1.0e-6);

    // Without a mapping each key is one step of the scale, and key 60 is middle C. The octave
    // therefore falls on key 60 + 19 = 79, and key 71 lies 11 steps up.
    const auto tuning = tuningFromScale (scale);
    ASSERT_TRUE (tuning.ok());
    EXPECT_NEAR (centsBetween (tuning.value->frequencyOf (60), middleC), 0.0, withinCents);
    EXPECT_NEAR (centsBetween (tuning.value->frequencyOf (79), 2.0 * middleC), 0.0, withinCents);
    EXPECT_NEAR (centsBetween (tuning.value->frequencyOf (71), middleC * std::pow (2.0, 11.0 / 19.0)), 0.0,
                 withinCents);
}

TEST (ShippedTunings, TwelveNoteScalesWithA4At440Hz)
{
    struct Case
    {
        const char* file;
        int key;
        double hz; // worked out from the scale's own definition
    };
    const Case cases[] = {
        // 5-limit: A is 5/3 above C, so C4 = 440 * 3/5 = 264 Hz.
        { "just-5-limit.scl", 60, 264.0 },
        { "just-5-limit.scl", 64, 264.0 * 5.0 / 4.0 },
        { "just-5-limit.scl", 61, 264.0 * 16.0 / 15.0 },
        { "just-5-limit.scl", 67, 264.0 * 3.0 / 2.0 },
        // Pythagorean: A is 27/16 above C, so C4 = 440 * 16/27.
        { "pythagorean.scl", 60, 440.0 * 16.0 / 27.0 },
        { "pythagorean.scl", 64, 440.0 * 16.0 / 27.0 * 81.0 / 64.0 },
        { "pythagorean.scl", 66, 440.0 * 16.0 / 27.0 * 729.0 / 512.0 },
        { "pythagorean.scl", 61, 440.0 * 16.0 / 27.0 * 256.0 / 243.0 },
        // Quarter-comma meantone: A is three fifths of 5^(1/4) above C, less an octave; E four
        // fifths less two octaves, a pure 5/4.
        { "meantone-quarter-comma.scl", 60, 440.0 * 2.0 / std::pow (5.0, 0.75) },
        { "meantone-quarter-comma.scl", 64, 440.0 * 2.0 / std::pow (5.0, 0.75) * 5.0 / 4.0 },
        { "meantone-quarter-comma.scl", 67, 440.0 * 2.0 / std::pow (5.0, 0.75) * std::pow (5.0, 0.25) },
    };

    // One mapping serves all the cases. It fixes A4 and not C4, which is why the expected
    // frequencies start from 440 Hz and work down to C.
    const auto mapping = a440();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.file) + " key " + std::to_string (c.key));
        const auto scale = shippedScale (c.file);
        ASSERT_EQ (scale.cents.size(), 12u);
        EXPECT_NEAR (scale.period(), 1200.0, 1.0e-9);

        const auto tuning = tuningFromScale (scale, &mapping);
        ASSERT_TRUE (tuning.ok()) << tuning.error.message;
        // The reference key must give exactly the frequency the mapping asks for, with no rounding
        // left over from the way through cents. The other keys are held to withinCents.
        EXPECT_EQ (tuning.value->frequencyOf (69), 440.0);
        EXPECT_NEAR (centsBetween (tuning.value->frequencyOf (c.key), c.hz), 0.0, withinCents);
    }
}

} // namespace
