// Every key plays its burp at that key's pitch: the fundamental of a rendered note, found
// without knowing what to expect, lies within a few cents of equal temperament.

#include <gtest/gtest.h>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/PitchEstimate.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// Proves the pitch estimator on synthetic signals first and then uses it to measure rendered
// burps. The signal makers build on tone() and take just a frequency, so one table can hold them
// all as function pointers. The estimator is given only samples and a rate, never the key, so it
// cannot lean towards the right answer. If the estimator tests fail, the burp results below them
// mean little.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kEstimatorRate = 48000.0;

//==============================================================================
// The estimator itself, on signals whose period is known exactly.

std::vector<float> tone (double hz, const std::vector<double>& harmonicLevels, double seconds = 1.6)
{
    // At the default 1.6 s this makes 76800 samples, as long as the stretch of burp measured
    // further down.
    std::vector<float> out (static_cast<std::size_t> (seconds * kEstimatorRate));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double> (i) / kEstimatorRate;
        double sum = 0.0;
        // Entry h is the level of harmonic h + 1, so the first entry is the fundamental. The sum
        // is not scaled and may exceed 1.
        for (std::size_t h = 0; h < harmonicLevels.size(); ++h)
            sum += harmonicLevels[h] * std::sin (kTwoPi * hz * static_cast<double> (h + 1) * t);
        out[i] = static_cast<float> (sum);
    }
    return out;
}

std::vector<float> sine (double hz)
{
    return tone (hz, { 1.0 });
}

std::vector<float> sawtooth (double hz)
{
    std::vector<double> levels;
    // Harmonics stop below 21.6 kHz, short of half the sample rate, where they would fold back to
    // unrelated pitches. At 440 Hz that leaves 49 of them, at 3951 Hz only 5.
    for (int h = 1; h * hz < 0.45 * kEstimatorRate; ++h)
        levels.push_back (1.0 / h);
    return tone (hz, levels);
}

std::vector<float> missingFundamental (double hz)
{
    // Harmonics 2 to 5 still repeat together at hz, although nothing sounds there. An estimator
    // that takes the lowest partial would answer an octave too high.
    return tone (hz, { 0.0, 1.0, 0.8, 0.6, 0.4 });
}

std::vector<float> everyOtherPeriodQuieter (double hz)
{
    auto out = sawtooth (hz);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // Numbers the periods from 0. At 196 Hz a period is about 244.9 samples, so samples 0 to
        // 244 are period 0 and 245 to 489 are period 1, which is made quieter. The signal strictly
        // repeats only every two periods, which tempts an estimator to answer an octave too low.
        const auto period = static_cast<std::int64_t> (std::floor (static_cast<double> (i) * hz / kEstimatorRate));
        if (period % 2 == 1)
            out[i] *= 0.7f;
    }
    return out;
}

/** Uniform noise in [-0.5, 0.5) from a fixed seed. */
std::vector<float> noise (std::size_t numSamples, std::uint32_t seed)
{
    std::vector<float> out (numSamples);
    for (auto& sample : out)
    {
        // Unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same noise on
        // every platform.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, so the division by 2^24 stays below 1 and the
        // result below 0.5.
        sample = static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

std::vector<float> noisyTone (double hz)
{
    auto out = sawtooth (hz);
    const auto hiss = noise (out.size(), 12345u);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] += 0.5f * hiss[i];
    return out;
}

struct KnownSignal
{
    const char* name;
    double fundamentalHz;
    std::vector<float> (*make) (double hz);
};

TEST (PitchEstimator, FindsTheFundamentalOfKnownSignalsWithinAFractionOfACent)
{
    // The expected answer is the repetition rate as heard, even where the spectrum or the strict
    // period suggests another octave. At 261.6256 Hz the period is 183.47 samples; rounding it to
    // 183 would be over 4 cents off, far outside the 0.5 allowed.
    const KnownSignal signals[] = {
        { "sine at the low end", 30.0, sine },
        { "sawtooth", 440.0, sawtooth },
        { "sawtooth between whole-sample periods", 261.6256, sawtooth },
        { "high sawtooth", 3951.066, sawtooth },
        { "fundamental missing", 97.99886, missingFundamental },
        { "every other period quieter", 196.0, everyOtherPeriodQuieter },
        { "tone in noise", 1046.502, noisyTone },
    };

    for (const auto& signal : signals)
    {
        SCOPED_TRACE (signal.name);
        const auto estimate = pitchestimate::estimateFundamental (signal.make (signal.fundamentalHz), kEstimatorRate);
        ASSERT_TRUE (estimate.has_value());
        EXPECT_NEAR (pitchestimate::centsBetween (*estimate, signal.fundamentalHz), 0.0, 0.5);
    }
}

TEST (PitchEstimator, FindsNoPitchWhereThereIsNone)
{
    const auto white = noise (static_cast<std::size_t> (1.6 * kEstimatorRate), 987654321u);
    EXPECT_FALSE (pitchestimate::estimateFundamental (white, kEstimatorRate).has_value());

    EXPECT_FALSE (pitchestimate::estimateFundamental (std::vector<float> (48000, 0.0f), kEstimatorRate).has_value());

    // About 480 samples hold little more than four periods: a clear tone, but too short to be
    // judged.
    const auto tooShort = tone (440.0, { 1.0 }, 0.01);
    EXPECT_FALSE (pitchestimate::estimateFundamental (tooShort, kEstimatorRate).has_value());
}

//==============================================================================
// Rendered burps.

class BurpPitch : public testing::TestWithParam<schluerf::Type>
{
};

TEST_P (BurpPitch, SustainedPartOfEveryKeySoundsAtTheKeysPitch)
{
    // From about 33 Hz to 3951 Hz, with the steps between keys spread unevenly over the octave.
    const int keys[] = { 24, 30, 36, 45, 53, 60, 64, 69, 77, 84, 91, 96, 101, 107 };
    constexpr float sampleRate = 48000.0f;

    schluerf::SoundSettings settings; // the defaults: 2.5 s long, held
    settings.type = GetParam();

    double worstCents = 0.0;
    int worstKey = 0;

    for (int key : keys)
    {
        SCOPED_TRACE (testing::Message() << "key " << key);
        auto voice = voicetest::startedVoice (settings, key, sampleRate);

        // Leaves out the attack and the onset burst. The 0.4 s skipped and 1.6 s rendered end at
        // 2.0 s, before the note's own end at 2.5 s.
        voicetest::skip (voice, 0.4);
        const auto sustained = voicetest::render (voice, voicetest::samplesIn (1.6, sampleRate));
        // A note already fading would not be the sustained part; this fails if the default length
        // becomes too short for the window.
        ASSERT_FALSE (voice.state().releasing);

        const auto estimate = pitchestimate::estimateFundamental (sustained, sampleRate);
        ASSERT_TRUE (estimate.has_value()) << "no pitch found";

        const double cents = pitchestimate::centsBetween (*estimate, pitchestimate::noteToHz (key));
        // Five cents is about 0.3 percent, or 1.3 Hz at 440 Hz.
        EXPECT_NEAR (cents, 0.0, 5.0) << "found " << *estimate << " Hz";

        // Compared by size but stored with its sign, so the summary shows whether the worst key is
        // sharp or flat.
        if (std::abs (cents) > std::abs (worstCents))
        {
            worstCents = cents;
            worstKey = key;
        }
    }

    std::cout << "[          ] worst pitch error " << worstCents << " cents at key " << worstKey << "\n";
}

std::string typeName (const testing::TestParamInfo<schluerf::Type>& info)
{
    // Indexed by the enum's value, so the order must match schluerf::Type and a new type needs an
    // entry here before it is added to the list below.
    static const char* const names[] = { "Bierbass", "Knurrer", "Blubberer", "Hickser" };
    return names[static_cast<int> (info.param)];
}

INSTANTIATE_TEST_SUITE_P (AllTypes, BurpPitch,
                          testing::Values (schluerf::Type::Bierbass, schluerf::Type::Knurrer, schluerf::Type::Blubberer,
                                           schluerf::Type::Hickser),
                          typeName);

} // namespace
