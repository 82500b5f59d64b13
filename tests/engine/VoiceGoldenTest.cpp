#include <gtest/gtest.h>

#include "tests/engine/VoiceTestSupport.h"

#include <cstring>

/*  Golden renders: a fingerprint of every sample of a few complete burps. The draw order of the
    noise, the order of the steps and every constant are part of the sound, so any change to the
    engine that should leave the sound alone (an optimisation, a clean-up) must keep these
    fingerprints. When the sound is changed on purpose, the new fingerprints are printed by the
    failing test; listen to a render before taking them over. */

namespace
{
struct GoldenCase
{
    const char* name;
    schluerf::Type type;
    int note;
    bool everyPath; // fizz and roughness at 1, full opening, a wide throat, the modulation wheel
    bool oneShot;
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

std::vector<float> renderBurp (const GoldenCase& c)
{
    schluerf::SoundSettings settings;
    settings.type = c.type;
    settings.oneShot = c.oneShot;
    settings.length = c.oneShot ? 1.2f : schluerf::kEndlessLength;
    if (c.everyPath)
    {
        settings.fizz = 1.0f;
        settings.roughness = 1.0f;
        settings.opening = 1.0f;
        settings.throat = 0.7f;
    }

    auto noteStart = voicetest::noteStart (c.note);
    noteStart.velocity = 0.9f;
    noteStart.pitchWheel = c.everyPath ? 9000 : 8192;
    noteStart.modWheel = c.everyPath ? 0.6f : 0.0f;

    schluerf::Voice voice;
    voice.start (noteStart, settings);
    auto samples = voicetest::render (voice, 72000); // 1.5 s, then the key goes up
    voice.release();
    const auto tail = voicetest::render (voice, 96000);
    samples.insert (samples.end(), tail.begin(), tail.end());
    return samples;
}

const GoldenCase goldenCases[] = {
    { "BierbassLow", schluerf::Type::Bierbass, 36, false, false, 0x47ffe8e5f26d7a38ull },
    { "BierbassMiddleEveryPath", schluerf::Type::Bierbass, 60, true, false, 0xcc07b14768d1cbeeull },
    { "KnurrerMiddle", schluerf::Type::Knurrer, 57, false, false, 0xfc900bf9ebfa8cd3ull },
    { "KnurrerHighEveryPath", schluerf::Type::Knurrer, 84, true, false, 0x54afd60f398cbc36ull },
    { "BlubbererLowEveryPath", schluerf::Type::Blubberer, 40, true, false, 0x3e5452dcfcf26772ull },
    { "BlubbererOneShot", schluerf::Type::Blubberer, 72, false, true, 0x064fdda2abcee0fdull },
    { "HickserMiddle", schluerf::Type::Hickser, 62, false, false, 0x3ea4d622b4386f7bull },
    { "HickserTopEveryPathOneShot", schluerf::Type::Hickser, 107, true, true, 0x6c51ddd5ec65fed2ull },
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
