// Every burp's randomness comes from its own generator, seeded by the note: the same note
// on a fresh voice always sounds the same, later notes on a voice differ.

#include <gtest/gtest.h>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

const schluerf::Type allTypes[] = { schluerf::Type::Bierbass, schluerf::Type::Knurrer, schluerf::Type::Blubberer,
                                    schluerf::Type::Hickser };

/** Settings under which every random path runs: shimmer, jitter, drift, gurgle, bubbles, hiss. */
schluerf::SoundSettings noisySettings (schluerf::Type type)
{
    schluerf::SoundSettings settings;
    settings.type = type;
    settings.fizz = 1.0f;
    settings.roughness = 1.0f;
    settings.length = 0.6f;
    return settings;
}

/** A whole note, from start to the end of its fade. */
std::vector<float> wholeNote (schluerf::Type type, int note, std::uint32_t noteCounter)
{
    auto voice = voicetest::startedVoice (noisySettings (type), note, voicetest::kRate, noteCounter);
    std::vector<float> out;
    while (voice.state().active && out.size() < voicetest::samplesIn (3.0))
        out.push_back (voice.nextSample());
    return out;
}

double shareOfDifferentSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = std::min (a.size(), b.size());
    std::size_t different = 0;
    for (std::size_t i = 0; i < n; ++i)
        different += a[i] != b[i] ? 1 : 0;
    return static_cast<double> (different) / static_cast<double> (n);
}

TEST (VoiceDeterminism, VoicesStartedAlikeGiveBitIdenticalNotes)
{
    for (auto type : allTypes)
    {
        SCOPED_TRACE (testing::Message() << "type " << static_cast<int> (type));
        for (std::uint32_t counter : { 0u, 7u })
        {
            const auto first = wholeNote (type, 50, counter);
            const auto second = wholeNote (type, 50, counter);
            ASSERT_LT (first.size(), voicetest::samplesIn (3.0)) << "the note should have ended";
            EXPECT_EQ (first, second);
        }
    }
}

TEST (VoiceDeterminism, ReusedVoiceStartsAfreshLikeANewOne)
{
    const auto fresh = wholeNote (schluerf::Type::Knurrer, 62, 3);

    // A voice that has just played something else, cut off in the middle.
    auto voice = voicetest::startedVoice (noisySettings (schluerf::Type::Blubberer), 30);
    voicetest::skip (voice, 0.3);
    voice.start (voicetest::noteStart (62, voicetest::kRate, 3), noisySettings (schluerf::Type::Knurrer));

    std::vector<float> reused;
    while (voice.state().active && reused.size() < fresh.size() + 10)
        reused.push_back (voice.nextSample());

    EXPECT_EQ (reused, fresh);
}

TEST (VoiceDeterminism, EachLaterNoteOnAVoiceSoundsDifferent)
{
    const std::uint32_t counters[] = { 0, 1, 2, 1000, 0xFFFFFFFFu };

    for (auto type : allTypes)
    {
        SCOPED_TRACE (testing::Message() << "type " << static_cast<int> (type));

        std::vector<std::vector<float>> notes;
        for (auto counter : counters)
            notes.push_back (wholeNote (type, 50, counter));

        for (std::size_t a = 0; a < notes.size(); ++a)
        {
            for (std::size_t b = a + 1; b < notes.size(); ++b)
            {
                SCOPED_TRACE (testing::Message() << "note #" << counters[a] << " against #" << counters[b]);
                EXPECT_GT (shareOfDifferentSamples (notes[a], notes[b]), 0.9);
            }
        }
    }
}

TEST (VoiceDeterminism, SeedThatWouldBeZeroStillGivesNoise)
{
    // Find the note counter for which the seed of note 60 adds up to 0 (mod 2^32); a
    // generator seeded with 0 would stay at 0 for ever and the burp would have no noise.
    std::uint32_t inverse = 1; // inverse of the odd multiplier by Newton's iteration
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    const std::uint32_t counter = (0u - (60u + 0x9E3779B2u)) * inverse;
    ASSERT_EQ (counter * 0x9E3779B1u + 60u + 0x9E3779B2u, 0u);

    auto voice = voicetest::startedVoice (noisySettings (schluerf::Type::Knurrer), 60, voicetest::kRate, counter);
    EXPECT_NE (voice.state().rng, 0u);

    voicetest::skip (voice, 0.2);
    EXPECT_NE (voice.state().rng, 0u);
    EXPECT_NE (voice.state().cycleJitter, 0.0f) << "the period jitter is drawn from the noise";
}

} // namespace
