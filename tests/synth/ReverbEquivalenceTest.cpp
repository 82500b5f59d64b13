// The cellar's room (synth/Reverb) against the framework's reverb, on whole renders: the same
// samples out for every setting, glides between settings, mono and stereo, at several rates.

#include "synth/Reverb.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace
{
/** A few seconds of burps and clicks: decaying tones at several pitches on both sides, a
    silence, and single clicks, so that the room rings out and starts again. */
std::vector<float> testSignal (double sampleRate, int channel)
{
    const int length = static_cast<int> (sampleRate * 6.0);
    std::vector<float> signal (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double beat = std::fmod (t, 0.75);
        // A new tone starts every 0.75 s and steps through five multiples of 110 Hz, with the
        // right side one step ahead. At 1.6 s two tones have passed, so the left plays 330 Hz and
        // the right 440 Hz.
        const double pitch = 110.0 * (1 + (static_cast<int> (t / 0.75) + channel) % 5);
        double value =
            t < 4.0 ? 0.6 * std::exp (-4.0 * beat) * std::sin (2.0 * juce::MathConstants<double>::pi * pitch * t) : 0.0;
        // A click about every 1.3 s, the first on sample 0. The one near 5.2 s falls into the
        // silence after 4 s, so the room answers it alone.
        if (i % static_cast<int> (sampleRate * 1.3) == 0)
            value += 0.9;
        signal[static_cast<std::size_t> (i)] = static_cast<float> (value);
    }
    return signal;
}

// One run of the comparison. The signal lasts six seconds, so at most six settings get their turn;
// the last one stays until the end.
struct RoomCase
{
    double sampleRate;
    bool stereo;
    int blockSize;
    std::vector<juce::Reverb::Parameters> settings; // one after another, each for a second
};

juce::Reverb::Parameters room (float size, float damping, float wet, float dry, float width, float freeze = 0.0f)
{
    juce::Reverb::Parameters p;
    p.roomSize = size;
    p.damping = damping;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.width = width;
    p.freezeMode = freeze;
    return p;
}

// The fields are matched by position, so schluerf::Reverb::Parameters must keep this order. All
// are floats, and two that changed places would still compile.
schluerf::Reverb::Parameters asOwn (const juce::Reverb::Parameters& p)
{
    return { p.roomSize, p.damping, p.wetLevel, p.dryLevel, p.width, p.freezeMode };
}

class ReverbEquivalence : public ::testing::TestWithParam<RoomCase>
{
};

TEST_P (ReverbEquivalence, SameSamplesAsTheFrameworksReverb)
{
    const auto& c = GetParam();
    // Flushes the tiny numbers of a dying tail to zero for both reverbs alike, which also keeps
    // them from slowing the run.
    juce::ScopedNoDenormals noDenormals;

    juce::Reverb theirs;
    schluerf::Reverb ours;
    theirs.setSampleRate (c.sampleRate);
    ours.setSampleRate (c.sampleRate);

    auto theirLeft = testSignal (c.sampleRate, 0);
    auto theirRight = testSignal (c.sampleRate, 1);
    // Both reverbs work in place, so each needs its own copy of the same input.
    auto ourLeft = theirLeft;
    auto ourRight = theirRight;

    const int length = static_cast<int> (theirLeft.size());
    const int perSetting = static_cast<int> (c.sampleRate);
    std::size_t setting = 0;
    for (int start = 0; start < length; start += c.blockSize)
    {
        const int n = std::min (c.blockSize, length - start);
        // Settings change only at the start of a block, the first one at or after the full second.
        // With blocks of 333 at 48000 Hz the second setting comes at sample 48285. Both reverbs
        // get it before the same block, so their glides start together.
        if (setting < c.settings.size() && start >= static_cast<int> (setting) * perSetting)
        {
            theirs.setParameters (c.settings[setting]);
            ours.setParameters (asOwn (c.settings[setting]));
            ++setting;
        }

        if (c.stereo)
        {
            theirs.processStereo (theirLeft.data() + start, theirRight.data() + start, n);
            ours.processStereo (ourLeft.data() + start, ourRight.data() + start, n);
        }
        else
        {
            // Mono runs touch only the left buffers. The right ones stay equal copies of the input
            // and add nothing to the largest difference.
            theirs.processMono (theirLeft.data() + start, n);
            ours.processMono (ourLeft.data() + start, n);
        }
    }

    double largest = 0.0;
    double loudest = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        largest = std::max ({ largest, std::abs ((double) theirLeft[k] - ourLeft[k]),
                              std::abs ((double) theirRight[k] - ourRight[k]) });
        // Measured on the left side, the one that mono and stereo runs both process.
        loudest = std::max (loudest, std::abs ((double) theirLeft[k]));
    }
    std::cout << c.sampleRate << " Hz, " << (c.stereo ? "stereo" : "mono") << ": largest difference " << largest
              << std::endl;
    EXPECT_GT (loudest, 0.1); // the room did sound
    // About -120 dB against full scale: room for rounding, but not for a different glide or delay.
    EXPECT_LE (largest, 1.0e-6);
}

// In the case with blocks of 333 the room freezes at about 2 s and thaws at about 3 s, while the
// tones still play, so both changes meet a sounding room.
INSTANTIATE_TEST_SUITE_P (
    Rooms, ReverbEquivalence,
    ::testing::Values (
        // The cellar's room at its amounts, as the output stage sets it.
        RoomCase{
            48000.0, true, 512, { room (0.62f, 0.6f, 0.12f, 0.93f, 0.85f), room (0.62f, 0.6f, 0.6f, 0.65f, 0.85f) } },
        RoomCase{
            44100.0, true, 64, { room (0.62f, 0.6f, 0.0f, 1.0f, 0.85f), room (0.62f, 0.6f, 0.3f, 0.825f, 0.85f) } },
        RoomCase{ 96000.0, true, 1024, { room (0.62f, 0.6f, 0.48f, 0.72f, 0.85f) } },
        // The ends of every setting, and freezing and thawing the room.
        RoomCase{ 48000.0,
                  true,
                  333,
                  { room (1.0f, 0.0f, 1.0f, 0.0f, 1.0f), room (0.0f, 1.0f, 0.5f, 1.0f, 0.0f),
                    room (0.5f, 0.5f, 0.33f, 0.4f, 1.0f, 1.0f), room (0.5f, 0.5f, 0.33f, 0.4f, 1.0f) } },
        RoomCase{ 22050.0, false, 100, { room (0.8f, 0.2f, 0.7f, 0.3f, 0.5f), room (0.3f, 0.9f, 0.2f, 0.9f, 0.5f) } },
        RoomCase{ 48000.0, false, 480, { room (0.62f, 0.6f, 0.6f, 0.65f, 0.85f) } }),
    [] (const ::testing::TestParamInfo<RoomCase>& info)
    {
        // GoogleTest wants unique names of letters, digits and underscores, so the rate is cut to
        // a whole number. The first case becomes 48000Hz_stereo_blocks512_2settings; a new case
        // must differ in at least one of these four parts.
        return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_" +
               (info.param.stereo ? "stereo" : "mono") + "_blocks" + std::to_string (info.param.blockSize) + "_" +
               std::to_string (info.param.settings.size()) + "settings";
    });
} // namespace
