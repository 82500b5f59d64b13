// The control values a voice derives from its note and settings: pitch, pulse shape,
// formants, throat and the character of each burp type.

#include <gtest/gtest.h>

#include "engine/Formants.h"
#include "engine/TypeProfile.h"
#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using voicetest::cutoffOf;
using voicetest::kRate;

namespace
{

// Converts a MIDI note number to Hz with note 69 at 440 Hz, each 12 notes doubling the frequency:
// note 60 gives 440 * 2^(-9/12) = 261.63 Hz. Fractional notes are allowed, so a bend in semitones
// can simply be added to the note.
double equalTempered (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

//==============================================================================
// Pitch

struct TuningCase
{
    int note;
    // A 14-bit wheel position: 8192 is the centre, 0 and 16383 are the ends.
    int pitchWheel;
    // Written out by hand rather than taken from pitchWheelToSemitones, so the test checks that
    // conversion too. The top position gives 2 * 8191 / 8192 = 1.99976 semitones.
    double bendSemitones;
};

TEST (VoicePitchControl, SettledPitchIsEqualTemperedIncludingTheBend)
{
    const TuningCase cases[] = {
        { 60, 8192, 0.0 },                 // middle C, 261.63 Hz
        { 69, 8192, 0.0 },                 // A4, 440 Hz
        { 21, 8192, 0.0 },                 // A0, 27.5 Hz
        { 108, 8192, 0.0 },                // C8
        { 69, 0, -2.0 },                   // wheel fully down
        { 69, 16383, 2.0 * 8191 / 8192.0 } // wheel fully up stops just short of +2
    };

    // No pressure, no roughness (hence no drift), no vibrato, endless so no release.
    auto settings = voicetest::endlessSettings();
    settings.pressure = 0.0f;
    settings.roughness = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << ", wheel " << c.pitchWheel);

        auto start = voicetest::noteStart (c.note);
        // The bend has to be in the start data before the voice starts, as this test never calls
        // setPitchBend afterwards.
        start.pitchBend = schluerf::pitchWheelToSemitones (c.pitchWheel);
        schluerf::Voice voice;
        voice.start (start, settings);

        voicetest::skip (voice, 1.0); // the scoop from below is long gone

        const double expected = equalTempered (c.note + c.bendSemitones);
        // An increment is a fraction of a period per sample, so multiplying by the sample rate
        // gives Hz. The relative tolerance of 1e-5 is about 0.02 cents.
        EXPECT_NEAR (voice.state().targetIncrement * kRate, expected, expected * 1.0e-5);
        // The played increment glides towards its target, so it is checked separately: a correct
        // target alone would not show that the glide arrives.
        EXPECT_NEAR (voice.state().increment * kRate, expected, expected * 1.0e-5);
    }

    // The loop above takes its expectations from equalTempered; this literal frequency ties the
    // result to a value that does not depend on that helper.
    auto middleC = voicetest::startedVoice (settings, 60);
    voicetest::skip (middleC, 1.0);
    EXPECT_NEAR (middleC.state().targetIncrement * kRate, 261.63, 0.005);
}

TEST (VoicePitchControl, NoteStartsBelowPitchAndScoopsUp)
{
    auto settings = voicetest::endlessSettings();
    settings.roughness = 0.0f;
    auto voice = voicetest::startedVoice (settings, 60);

    // Read straight after the start, before any sample is drawn, so the start itself must already
    // have set the increment. Note 59 is 246.94 Hz.
    EXPECT_LT (voice.state().increment * kRate, equalTempered (59.0)); // more than a semitone flat at first
    EXPECT_EQ (voice.state().increment, voice.state().targetIncrement) << "no glide from a stale value";

    voicetest::skip (voice, 0.1);
    // Note 59.9 is about 260.1 Hz, so a tenth of a second in, the target must still be more than
    // 10 cents flat.
    EXPECT_LT (voice.state().targetIncrement * kRate, equalTempered (59.9)) << "still on the way up";

    // Skips add up: this check happens 0.5 s after the start.
    voicetest::skip (voice, 0.4);
    EXPECT_NEAR (voice.state().targetIncrement * kRate, equalTempered (60.0), equalTempered (60.0) * 1.0e-4);
}

// Each pair asks for an increment above 0.45: about 0.569, 0.523 and 1.568 in the order listed. A
// new case must exceed the limit as well, or the exact comparisons below no longer apply.
struct ClampCase
{
    float sampleRate;
    int note;
};

TEST (VoicePitchControl, IncrementAboveLimitIsHeldAtPointFortyFiveWithPulseClosingAtNineTenths)
{
    const ClampCase cases[] = {
        { 22050.0f, 127 }, // 12.5 kHz at 22.05 kHz
        { 8000.0f, 108 },  // 4.2 kHz at 8 kHz
        { 8000.0f, 127 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << " at " << c.sampleRate << " Hz");
        auto voice = voicetest::startedVoice (voicetest::endlessSettings(), c.note, c.sampleRate);

        float highestIncrement = 0.0f;
        // As many samples as the rate has per second, so every case runs for one second whatever
        // its rate.
        for (int i = 0; i < static_cast<int> (c.sampleRate); ++i)
        {
            const float out = voice.nextSample();
            ASSERT_TRUE (std::isfinite (out));
            // The maximum is taken over every sample because the increment moves; looking only at
            // the end would miss an overshoot on the way.
            highestIncrement = std::max (highestIncrement, voice.state().increment);
        }

        EXPECT_LE (highestIncrement, 0.45f);
        // The target is compared exactly because it is set to the limit itself, while the gliding
        // increment only has to come within 1e-6 of it.
        EXPECT_EQ (voice.state().targetIncrement, 0.45f);
        EXPECT_NEAR (voice.state().increment, 0.45f, 1.0e-6f); // the glide has arrived
        EXPECT_EQ (voice.state().closeEnd, 0.9f);
        // Both ends are fractions of the period; 0.558 is 0.62 of the 0.9 at which the pulse
        // closes.
        EXPECT_FLOAT_EQ (voice.state().openEnd, 0.558f);
    }
}

TEST (VoicePitchControl, HighNotesBelowTheLimitKeepTheirPitchAndAPulseOfEightSamples)
{
    // 3.3 kHz at 8 kHz: an increment of 0.415 is still played as it is.
    auto settings = voicetest::endlessSettings();
    settings.roughness = 0.0f; // no drift
    auto voice = voicetest::startedVoice (settings, 104, 8000.0f);
    voicetest::skip (voice, 1.0);

    // Note 104 is 3322.4 Hz, an increment of 0.4153. Eight samples would then span about 3.3
    // periods, which is why the closing point checked next sits at its cap of 0.9.
    EXPECT_NEAR (voice.state().targetIncrement * 8000.0, equalTempered (104.0), 0.1);
    EXPECT_EQ (voice.state().closeEnd, 0.9f); // 8 samples would be longer than the period
}

//==============================================================================
// Vowel and throat

struct FormantRow
{
    // The vowel knob's position; its range is 0 to 1, and values beyond it must give the row at
    // the nearer end.
    float position;
    schluerf::Formants expected;
};

// U, O, Ö, A, Ä, positions outside the knob's range, and two in between.
const FormantRow formantRows[] = {
    { 0.0f, { 320.0f, 800.0f, 2240.0f } },    //
    { 0.25f, { 450.0f, 830.0f, 2600.0f } },   //
    { 0.5f, { 400.0f, 1450.0f, 2350.0f } },   //
    { 0.75f, { 720.0f, 1150.0f, 2500.0f } },  //
    { 1.0f, { 600.0f, 1750.0f, 2500.0f } },   //
    { -0.4f, { 320.0f, 800.0f, 2240.0f } },   //
    { 1.6f, { 600.0f, 1750.0f, 2500.0f } },   //
    { 0.125f, { 385.0f, 815.0f, 2420.0f } },  // halfway between U and O
    { 0.875f, { 660.0f, 1450.0f, 2500.0f } }, // halfway between A and Ä
};

// Between two vowels each formant is interpolated linearly in Hz. At 0.125 the first formant is
// (320 + 450) / 2 = 385, and at 0.875 the second is (1150 + 1750) / 2 = 1450.
TEST (VowelFormants, VowelRowsAndTheirInterpolation)
{
    for (const auto& row : formantRows)
    {
        SCOPED_TRACE (testing::Message() << "position " << row.position);
        const auto f = schluerf::formantsFor (row.position);
        EXPECT_FLOAT_EQ (f.f1, row.expected.f1);
        EXPECT_FLOAT_EQ (f.f2, row.expected.f2);
        EXPECT_FLOAT_EQ (f.f3, row.expected.f3);
    }
}

class VoiceTractTest : public testing::Test
{
protected:
    /** A low note (so no formant is raised above its floor) with the mouth not opening,
        looked at after half a second. */
    static schluerf::Voice settledVoice (float vowel, float throat)
    {
        auto settings = voicetest::endlessSettings();
        settings.vowel = vowel;
        // With any opening the vowel would wander from the knob's position during the note, and
        // the filters could not be compared with a fixed row.
        settings.opening = 0.0f;
        settings.throat = throat;
        auto voice = voicetest::startedVoice (settings, 36);
        voicetest::skip (voice, 0.5);
        return voice;
    }

    static void expectCutoff (const schluerf::Svf& filter, double expectedHz)
    {
        // The tolerance is relative, so it scales with the formant: 0.05 Hz at 2500 Hz, but only
        // 0.005 Hz at 250 Hz.
        EXPECT_NEAR (cutoffOf (filter, kRate), expectedHz, expectedHz * 2.0e-5);
    }
};

TEST_F (VoiceTractTest, VowelKnobTunesTheFormantFiltersToTheRows)
{
    // Rows are picked by index, here and in the throat test below, so inserting or reordering
    // entries in formantRows changes which vowels are tested.
    const FormantRow knobPositions[] = { formantRows[0], formantRows[2], formantRows[4] }; // U, Ö, Ä

    for (const auto& row : knobPositions)
    {
        SCOPED_TRACE (testing::Message() << "vowel " << row.position);
        const auto voice = settledVoice (row.position, 0.0f);
        expectCutoff (voice.state().formant1Filter, row.expected.f1);
        expectCutoff (voice.state().formant2Filter, row.expected.f2);
        expectCutoff (voice.state().formant3Filter, row.expected.f3);
        expectCutoff (voice.state().throatFilter, 250.0);
    }
}

struct ThroatCase
{
    float throat;
    // Multiplies all three formants alike. A throat of 1 gives 2^-0.35 = 0.785, taking the first
    // formant of Ö from 400 to about 314 Hz; a throat of -1 raises it to about 510 Hz.
    double formantFactor;
    double throatResonanceHz;
};

TEST_F (VoiceTractTest, WideThroatLowersTheFormantsAndRaisesTheResonance)
{
    const ThroatCase cases[] = {
        { 1.0f, std::exp2 (-0.35), 318.6 }, // wide
        { 0.0f, 1.0, 250.0 },
        { -1.0f, std::exp2 (0.35), 196.1 }, // narrow
    };

    const auto& oe = formantRows[2].expected; // Ö

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "throat " << c.throat);
        const auto voice = settledVoice (0.5f, c.throat);
        expectCutoff (voice.state().formant1Filter, oe.f1 * c.formantFactor);
        expectCutoff (voice.state().formant2Filter, oe.f2 * c.formantFactor);
        expectCutoff (voice.state().formant3Filter, oe.f3 * c.formantFactor);
        // The expected resonances are rounded to one decimal, so this check allows 0.05 Hz instead
        // of the tighter relative tolerance of expectCutoff.
        EXPECT_NEAR (cutoffOf (voice.state().throatFilter, kRate), c.throatResonanceHz, 0.05);
    }
}

TEST_F (VoiceTractTest, OpeningMouthMovesTheVowelTowardsOpenVowelsOverTheFirstMoments)
{
    auto settings = voicetest::endlessSettings();
    settings.vowel = 0.0f;
    settings.opening = 1.0f;
    auto voice = voicetest::startedVoice (settings, 36);

    // No sample has been drawn yet, so the filters must already be tuned when the start returns.
    expectCutoff (voice.state().formant2Filter, 800.0); // U at the first moment
    voicetest::skip (voice, 2.0);
    // The second formant is 830 Hz at position 0.25 and 1450 Hz at 0.5, so passing 1000 Hz means
    // the vowel has moved beyond roughly 0.32.
    EXPECT_GT (cutoffOf (voice.state().formant2Filter, kRate), 1000.0); // well on the way to Ö
}

//==============================================================================
// Burp types

TEST (BurpTypes, OnlyTheHickserHiccups)
{
    const schluerf::Type types[] = { schluerf::Type::Bierbass, schluerf::Type::Knurrer, schluerf::Type::Blubberer,
                                     schluerf::Type::Hickser };

    for (auto type : types)
    {
        SCOPED_TRACE (testing::Message() << "type " << static_cast<int> (type));
        // Low, middle and high notes, so the hiccup is shown to depend on the type and not on the
        // pitch.
        for (int note : { 24, 60, 100 })
        {
            auto voice = voicetest::startedVoice (voicetest::endlessSettings (type), note);
            voicetest::skip (voice, 0.1);

            if (type == schluerf::Type::Hickser)
                EXPECT_GT (voice.state().hiccupDepth, 0.5f);
            else
                EXPECT_EQ (voice.state().hiccupDepth, 0.0f);
        }
    }
}

TEST (BurpTypes, TypeValuesOutsideTheListSoundLikeBierbass)
{
    // -1 and 4 lie directly beside the valid values 0 to 3, where an off-by-one range check would
    // fail; the extremes cover the rest of the integer range.
    const std::int32_t strayValues[] = { -1, 4, 17, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max() };

    // Every path that depends on the type profile runs: fizz, roughness, pressure at full.
    auto settings = voicetest::endlessSettings();
    settings.fizz = 1.0f;
    settings.roughness = 1.0f;
    settings.pressure = 1.0f;

    // The type is left at the default of endlessSettings, which must be Bierbass for this
    // reference to hold.
    auto bierbass = voicetest::startedVoice (settings, 48);
    const auto reference = voicetest::render (bierbass, voicetest::samplesIn (0.5));

    for (auto value : strayValues)
    {
        SCOPED_TRACE (testing::Message() << "type value " << value);
        settings.type = static_cast<schluerf::Type> (value);
        // Compares addresses: a stray value must lead to the very same profile object, not to one
        // with equal contents.
        EXPECT_EQ (&schluerf::profileFor (settings.type), &schluerf::profileFor (schluerf::Type::Bierbass));

        auto voice = voicetest::startedVoice (settings, 48);
        // Same note, same default note counter and so the same random draws, which allows an exact
        // comparison of every sample.
        EXPECT_EQ (voicetest::render (voice, reference.size()), reference);
    }

    // Counter-check: if the type had no effect on the sound, the comparisons above would pass
    // without proving anything.
    settings.type = schluerf::Type::Knurrer;
    auto knurrer = voicetest::startedVoice (settings, 48);
    EXPECT_NE (voicetest::render (knurrer, reference.size()), reference) << "a real type sounds different";
}

} // namespace
