#include <gtest/gtest.h>

#include "tests/engine/VoiceTestSupport.h"

#include <cstring>

/*  Golden renders: a fingerprint of every sample of a few complete burps. The draw order of the
    noise, the order of the steps and every constant are part of the sound, so any change to the
    engine that should leave the sound alone (an optimisation, a clean-up) must keep these
    fingerprints. When the sound is changed on purpose, the new fingerprints are printed by the
    failing test; listen to a render before taking them over.

    Every rate-dependent step (filter tuning, envelope and smoothing coefficients, the oscillator
    increments, the control clock, the bubble and gurgle timing) is held at 44.1 kHz and 96 kHz as
    well as at 48 kHz, since a fault in one of them may still sound right at a single rate. The
    full-pressure cases drive the share of the pulse derivative to its cap. Their fingerprints were
    taken from the scalar voice as it stood when they were added (the 48 kHz cases it still
    matched then): each row was added with a zero fingerprint, the test run, and the printed value
    copied in. */

namespace
{
struct GoldenCase
{
    const char* name;
    schluerf::Type type;
    int note;
    bool everyPath; // fizz and roughness at 1, full opening, a wide throat, the modulation wheel
    bool oneShot;
    float sampleRate;
    float pressure;
    std::uint64_t fingerprint;
};

/** FNV-1a over the bit patterns of the samples. */
std::uint64_t fingerprintOf (const std::vector<float>& samples)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const float sample : samples)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &sample, sizeof (bits));
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

schluerf::SoundSettings settingsFor (const GoldenCase& c)
{
    schluerf::SoundSettings settings;
    settings.type = c.type;
    settings.oneShot = c.oneShot;
    settings.length = c.oneShot ? 1.2f : schluerf::kEndlessLength;
    settings.pressure = c.pressure;
    if (c.everyPath)
    {
        settings.fizz = 1.0f;
        settings.roughness = 1.0f;
        settings.opening = 1.0f;
        settings.throat = 0.7f;
    }
    return settings;
}

schluerf::NoteStart noteStartFor (const GoldenCase& c)
{
    auto noteStart = voicetest::noteStart (c.note, c.sampleRate);
    noteStart.velocity = 0.9f;
    noteStart.pitchBend = schluerf::pitchWheelToSemitones (c.everyPath ? 9000 : 8192);
    noteStart.modWheel = c.everyPath ? 0.6f : 0.0f;
    return noteStart;
}

std::vector<float> renderBurp (const GoldenCase& c)
{
    schluerf::Voice voice;
    voice.start (noteStartFor (c), settingsFor (c));
    auto samples = voicetest::render (voice, voicetest::samplesIn (1.5, c.sampleRate)); // then the key goes up
    voice.release();
    const auto tail = voicetest::render (voice, voicetest::samplesIn (2.0, c.sampleRate));
    samples.insert (samples.end(), tail.begin(), tail.end());
    return samples;
}

using schluerf::Type;

// Pressure 0.6 is the default.
const GoldenCase goldenCases[] = {
    { "BierbassLow", Type::Bierbass, 36, false, false, 48000.0f, 0.6f, 0x47ffe8e5f26d7a38ull },
    { "BierbassMiddleEveryPath", Type::Bierbass, 60, true, false, 48000.0f, 0.6f, 0xcc07b14768d1cbeeull },
    { "KnurrerMiddle", Type::Knurrer, 57, false, false, 48000.0f, 0.6f, 0xfc900bf9ebfa8cd3ull },
    { "KnurrerHighEveryPath", Type::Knurrer, 84, true, false, 48000.0f, 0.6f, 0x54afd60f398cbc36ull },
    { "BlubbererLowEveryPath", Type::Blubberer, 40, true, false, 48000.0f, 0.6f, 0x3e5452dcfcf26772ull },
    { "BlubbererOneShot", Type::Blubberer, 72, false, true, 48000.0f, 0.6f, 0x064fdda2abcee0fdull },
    { "HickserMiddle", Type::Hickser, 62, false, false, 48000.0f, 0.6f, 0x3ea4d622b4386f7bull },
    { "HickserTopEveryPathOneShot", Type::Hickser, 107, true, true, 48000.0f, 0.6f, 0x6c51ddd5ec65fed2ull },
    // Other rates.
    { "BierbassMiddleEveryPathAt44k1", Type::Bierbass, 60, true, false, 44100.0f, 0.6f, 0xf17b72f6237052bfull },
    { "BlubbererLowEveryPathAt96k", Type::Blubberer, 40, true, false, 96000.0f, 0.6f, 0x48884d673520467bull },
    { "HickserMiddleEveryPathOneShotAt44k1", Type::Hickser, 62, true, true, 44100.0f, 0.6f, 0x16c9da7c822851f5ull },
    { "HickserHighEveryPathAt96k", Type::Hickser, 96, true, false, 96000.0f, 0.6f, 0x4166156f1404c897ull },
    // Full pressure, at every rate.
    { "KnurrerMiddleFullPressure", Type::Knurrer, 57, false, false, 48000.0f, 1.0f, 0x187852471cbedb65ull },
    { "KnurrerHighEveryPathFullPressureAt44k1", Type::Knurrer, 84, true, false, 44100.0f, 1.0f, 0x4adb7b1cd3ae27dfull },
    { "KnurrerLowFullPressureOneShotAt96k", Type::Knurrer, 45, false, true, 96000.0f, 1.0f, 0xb5b16cf3695a0bb3ull },
    { "BierbassLowEveryPathFullPressureAt96k", Type::Bierbass, 33, true, false, 96000.0f, 1.0f, 0x14076840d379499bull },
};

class VoiceGolden : public ::testing::TestWithParam<GoldenCase>
{
};
} // namespace

TEST_P (VoiceGolden, RenderKeepsItsFingerprint)
{
    const auto& c = GetParam();
    const auto samples = renderBurp (c);
    EXPECT_EQ (fingerprintOf (samples), c.fingerprint)
        << "new fingerprint 0x" << std::hex << fingerprintOf (samples) << "ull";
}

INSTANTIATE_TEST_SUITE_P (Burps, VoiceGolden, ::testing::ValuesIn (goldenCases),
                          [] (const ::testing::TestParamInfo<GoldenCase>& info)
                          { return std::string (info.param.name); });

/** The table holds what it claims: at each rate a case whose pulse derivative share sits on its cap
    (it stays put when the pressure gives a little), and the default pressure below it. */
TEST (VoiceGoldenTable, EveryRateHasACaseOnTheDerivativeCap)
{
    const auto startingMix = [] (GoldenCase c, float pressure)
    {
        c.pressure = pressure;
        schluerf::Voice voice;
        voice.start (noteStartFor (c), settingsFor (c));
        return voice.state().derivativeMix;
    };

    for (const float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        SCOPED_TRACE (rate);
        int onTheCap = 0;

        for (const auto& c : goldenCases)
            if (c.sampleRate == rate && c.pressure == 1.0f && startingMix (c, 0.98f) == startingMix (c, 1.0f) &&
                startingMix (c, 0.6f) < startingMix (c, 1.0f))
                ++onTheCap;

        EXPECT_GE (onTheCap, 1);
    }
}
