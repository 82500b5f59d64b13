#include <gtest/gtest.h>

#include "processor/FrameworkOutputStage.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** A stage prepared at the rate, with the cellar and the gain set as the processor sets them. */
struct Stage
{
    Stage (float cellar, float gainDecibels, double rate = sampleRate)
    {
        stage.prepare (rate, gainDecibels);
        stage.setCellar (cellar);
        stage.setGain (gainDecibels);
    }

    /** Runs a block of the given samples, the same on every channel. */
    juce::AudioBuffer<float> run (const std::vector<float>& samples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (samples.size()));
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, samples[static_cast<std::size_t> (i)]);
        stage.process (buffer);
        return buffer;
    }

    juce::AudioBuffer<float> silence (int numSamples, int numChannels = 2)
    {
        return run (std::vector<float> (static_cast<std::size_t> (numSamples), 0.0f), numChannels);
    }

    /** One sample of the given height, then silence. */
    juce::AudioBuffer<float> impulse (float height, int numSamples, int numChannels = 2)
    {
        std::vector<float> samples (static_cast<std::size_t> (numSamples), 0.0f);
        samples[0] = height;
        return run (samples, numChannels);
    }

    processor::FrameworkOutputStage stage;
};

/** Something that sounds like music: a few partials, well below full scale. */
std::vector<float> tune (int numSamples)
{
    std::vector<float> samples (static_cast<std::size_t> (numSamples));
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        samples[static_cast<std::size_t> (i)] =
            static_cast<float> (0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                0.03 * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t));
    }
    return samples;
}

/** Every sample of a channel of `actual` is `gain` times that of `reference`, measured under the
    soft clip (atanh undoes the tanh); samples too quiet to tell are left out. */
void expectGainUnderTheClip (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& actual,
                             int channel, float gain)
{
    for (int i = 0; i < reference.getNumSamples(); ++i)
    {
        const float before = std::atanh (reference.getSample (channel, i));
        if (std::abs (before) >= 1.0e-3f)
            ASSERT_NEAR (std::atanh (actual.getSample (channel, i)) / before, gain, 1.0e-3f) << "sample " << i;
    }
}

float energy (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    float sum = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < start + numSamples; ++i)
            sum += buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return sum;
}

// Long enough for the cellar's own 10 ms glide to its settings after a change.
constexpr int settle = 2400;
} // namespace

TEST (OutputStage, WithoutCellarABurpEndsWhereItEnds)
{
    Stage dry (0.0f, 0.0f);
    dry.silence (settle);
    const auto out = dry.impulse (0.5f, 24000);

    EXPECT_GT (std::abs (out.getSample (0, 0)), 0.1f);
    EXPECT_EQ (energy (out, 1, 23999), 0.0f);
}

TEST (OutputStage, MoreCellarGivesALongerLouderTailAndLessDirectSound)
{
    float lastTail = -1.0f;
    float lastDirect = 2.0f;

    for (const float cellar : { 0.2f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (cellar);
        Stage stage (cellar, 0.0f);
        stage.silence (settle);
        const auto out = stage.impulse (0.5f, 48000);

        const float direct = std::abs (out.getSample (0, 0));
        const float tail = energy (out, 24000, 24000); // half a second after the burp
        EXPECT_GT (tail, 0.0f);
        EXPECT_GT (tail, lastTail);
        EXPECT_LT (direct, lastDirect);
        lastTail = tail;
        lastDirect = direct;
    }
}

TEST (OutputStage, AMonoOutputHasTheCellarToo)
{
    Stage stage (1.0f, 0.0f);
    stage.silence (settle, 1);
    const auto out = stage.impulse (0.5f, 24000, 1);
    EXPECT_GT (energy (out, 12000, 12000), 0.0f);
}

TEST (OutputStage, NothingLeavesBeyondFullScaleAndTheClipIsSoftAtEveryLevel)
{
    Stage stage (0.0f, 6.0f);
    stage.silence (settle);

    // A rising and falling sweep of levels far beyond full scale.
    std::vector<float> sweep (4000);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = 40.0f * std::sin (static_cast<float> (i) * 0.0015f);
    const auto out = stage.run (sweep);

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        ASSERT_LE (std::abs (out.getSample (0, i)), 1.0f) << i;
        // A larger input never gives a smaller output.
        if (i > 0 && i < 1000)
            ASSERT_GE (out.getSample (0, i), out.getSample (0, i - 1)) << i;
    }

    // Well below full scale the curve already bends: twice the input gives less than twice the output.
    Stage quiet (0.0f, 0.0f);
    quiet.silence (settle);
    const auto small = quiet.run (std::vector<float> (16, 0.1f));
    const auto doubled = quiet.run (std::vector<float> (16, 0.2f));
    EXPECT_GT (small.getSample (0, 8), 0.0f);
    EXPECT_LT (doubled.getSample (0, 8), 2.0f * small.getSample (0, 8));
    EXPECT_GT (doubled.getSample (0, 8), small.getSample (0, 8));
}

TEST (OutputStage, AGainChangeGlidesLinearlyOverTwentyMilliseconds)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        // Two stages hear the same music; one of them is turned down by 6 dB. Undoing the soft clip
        // of both shows the gain of every sample.
        Stage steady (0.2f, 0.0f, rate);
        Stage turned (0.2f, 0.0f, rate);
        const auto music = tune (settle);
        steady.run (music);
        turned.run (music);

        turned.stage.setGain (-6.0f);
        const int glide = static_cast<int> (std::floor (0.02 * rate));
        const auto longer = tune (2 * glide);
        const auto reference = steady.run (longer);
        const auto actual = turned.run (longer);

        const float target = std::pow (10.0f, -6.0f / 20.0f);
        for (int i = 0; i < 2 * glide; ++i)
        {
            const float before = std::atanh (reference.getSample (0, i));
            if (std::abs (before) < 1.0e-3f)
                continue;
            const float expectedGain = i < glide ? 1.0f + (target - 1.0f) * static_cast<float> (i + 1) / glide : target;
            ASSERT_NEAR (std::atanh (actual.getSample (0, i)) / before, expectedGain, 1.0e-3f) << "sample " << i;
        }
    }
}

TEST (OutputStage, PreparedItStartsAtItsLevelWithoutAGlide)
{
    Stage full (0.2f, 0.0f);
    Stage lower (0.2f, -12.0f);
    const auto music = tune (480);
    const auto reference = full.run (music);
    const auto actual = lower.run (music);

    expectGainUnderTheClip (reference, actual, 1, std::pow (10.0f, -12.0f / 20.0f));
}

TEST (OutputStage, TheGlideMovesOnWhileTheHostSendsNoChannels)
{
    Stage steady (0.2f, 0.0f);
    Stage turned (0.2f, 0.0f);
    turned.stage.setGain (-12.0f);
    turned.silence (1000, 0); // longer than the 960-sample glide

    const auto music = tune (480);
    const auto reference = steady.run (music);
    const auto actual = turned.run (music);

    expectGainUnderTheClip (reference, actual, 0, std::pow (10.0f, -12.0f / 20.0f));
}

TEST (OutputStage, FarBelowTheGainKnobItIsSilent)
{
    Stage stage (0.2f, -120.0f);
    const auto out = stage.run (tune (480));
    EXPECT_EQ (out.getMagnitude (0, 480), 0.0f);
}
