// Fizz, bubbles, onset burst and the DC blocker.

#include <gtest/gtest.h>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"

#include <cmath>
#include <limits>

using voicetest::kRate;

namespace
{

// Checks the noisy parts of the voice in two ways. Some tests set the knobs, render whole notes
// and watch the state; others write into a running voice through VoiceTestAccess to set up moments
// that chance would seldom bring. Control steps recompute some of those values, so such a test
// first sets controlCountdown high enough that no step falls within its measurement. The samples
// rendered afterwards then depend on the planted values alone.
const schluerf::Type allTypes[] = { schluerf::Type::Bierbass, schluerf::Type::Knurrer, schluerf::Type::Blubberer,
                                    schluerf::Type::Hickser };

// Counts samples during which at least one bubble sounded, not bubbles. The two flags stay set
// once their effect has been seen.
struct FizzCount
{
    int samplesWithBubbles = 0;
    bool gurgles = false;
    bool hisses = false;
};

/** Three seconds of a note at full pressure and roughness: what its fizz did. */
FizzCount fizzOf (schluerf::Type type, float fizz)
{
    auto settings = voicetest::endlessSettings (type);
    settings.fizz = fizz;
    // With the other knobs at full, an absence of bubbles, gurgle and hiss can only be due to the
    // fizz knob.
    settings.pressure = 1.0f;
    settings.roughness = 1.0f;
    auto voice = voicetest::startedVoice (settings, 55);

    FizzCount count;
    for (std::size_t i = 0; i < voicetest::samplesIn (3.0); ++i)
    {
        voice.nextSample();

        bool anyBubble = false;
        // An amplitude of exactly zero marks a free slot, so a bubble that has almost faded still
        // counts.
        for (const auto& bubble : voice.state().bubbles)
            anyBubble = anyBubble || bubble.amplitude != 0.0f;

        count.samplesWithBubbles += anyBubble ? 1 : 0;
        count.gurgles = count.gurgles || voice.state().gurgleDepth != 0.0f;
        count.hisses = count.hisses || voice.state().hissGain != 0.0f;
    }
    return count;
}

class FizzKnob : public testing::TestWithParam<schluerf::Type>
{
};

// The zeros are exact: the knob at 0 switches these effects off rather than making them very
// quiet.
TEST_P (FizzKnob, AtZeroThereIsNoBubbleNoGurgleAndNoHiss)
{
    const auto count = fizzOf (GetParam(), 0.0f);
    EXPECT_EQ (count.samplesWithBubbles, 0);
    EXPECT_FALSE (count.gurgles);
    EXPECT_FALSE (count.hisses);
}

TEST_P (FizzKnob, TurnedUpItBubblesGurglesAndHisses)
{
    const auto count = fizzOf (GetParam(), 1.0f);
    EXPECT_GT (count.samplesWithBubbles, 0);
    EXPECT_TRUE (count.gurgles);
    EXPECT_TRUE (count.hisses);
}

INSTANTIATE_TEST_SUITE_P (AllTypes, FizzKnob, testing::ValuesIn (allTypes));

//==============================================================================

struct SlotCase
{
    float amplitudes[4];
    int expectedSlot;
};

TEST (FizzBubbles, NewBubbleTakesTheQuietestSlotWhenAllFourSound)
{
    // The lowest amplitude wins. In the first row that is 0.05 in slot 2; in the last, slots 2 and
    // 3 are both free and the lower one is taken.
    const SlotCase cases[] = {
        { { 0.5f, 0.2f, 0.05f, 0.3f }, 2 }, { { 0.05f, 0.2f, 0.3f, 0.4f }, 0 },
        { { 0.4f, 0.3f, 0.2f, 0.1f }, 3 },  { { 0.3f, 0.1f, 0.1f, 0.3f }, 1 }, // a tie goes to the lower slot
        { { 0.2f, 0.2f, 0.2f, 0.2f }, 0 },  { { 0.3f, 0.2f, 0.0f, 0.0f }, 2 }, // free slots count as the quietest
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "slot " << c.expectedSlot);
        auto voice = voicetest::startedVoice (voicetest::endlessSettings());
        voicetest::skip (voice, 0.1);

        // Bubbles that neither fade nor glide, and a birth on the very next sample.
        for (int slot = 0; slot < 4; ++slot)
            schluerf::VoiceTestAccess::state (voice).bubbles[slot] =
                schluerf::Bubble{ 0.25f, 0.01f, c.amplitudes[slot], 1.0f, 1.0f };
        auto& state = schluerf::VoiceTestAccess::state (voice);
        // Set before the chance and level matter: a control step within the next sample could
        // overwrite both.
        state.controlCountdown = 1000; // keep the control values as they are set here
        // A chance of 1 makes the birth certain, so a single sample is enough.
        state.bubbleChance = 1.0f;
        state.bubbleLevel = 0.2f;

        voice.nextSample();

        for (int slot = 0; slot < 4; ++slot)
        {
            const auto& bubble = voice.state().bubbles[slot];
            if (slot == c.expectedSlot)
            {
                // The planted bubbles have a decay and glide of exactly 1, so these two checks
                // prove that the slot holds a new bubble.
                EXPECT_LT (bubble.decay, 1.0f);
                EXPECT_GT (bubble.glide, 1.0f);
                // A newborn gets between 0.35 and 1 times the bubble level, here 0.07 to 0.2, and
                // may already have faded by one sample when it is read.
                EXPECT_GE (bubble.amplitude, 0.35f * 0.2f * bubble.decay);
                EXPECT_LE (bubble.amplitude, 0.2f);
                EXPECT_GE (bubble.increment, 380.0f / kRate);
                // The starting pitch lies between 380 and 1680 Hz. The upper bound allows for one
                // step of the upward glide; the lower bound needs no such allowance.
                EXPECT_LE (bubble.increment, 1680.0f / kRate * bubble.glide);
            }
            else
            {
                // Exact equality works because a decay of 1 leaves the amplitude unchanged; a
                // different value would mean that the birth touched a second slot.
                EXPECT_EQ (bubble.amplitude, c.amplitudes[slot]);
                EXPECT_EQ (bubble.decay, 1.0f);
            }
        }
    }
}

TEST (FizzBubbles, GlidingBubbleNeverExceedsIncrementPointFortyFive)
{
    // Deep bubbles from a wide throat at a low sample rate glide up to the limit often.
    auto settings = voicetest::endlessSettings (schluerf::Type::Blubberer);
    settings.fizz = 1.0f;
    settings.pressure = 1.0f;
    settings.throat = -1.0f;
    // At this rate the limit of 0.45 cycles per sample is 3600 Hz, low enough for rising bubbles
    // to reach.
    const float sampleRate = 8000.0f;
    auto voice = voicetest::startedVoice (settings, 48, sampleRate);

    int samplesAtLimit = 0;
    for (int i = 0; i < static_cast<int> (5 * sampleRate); ++i)
    {
        voice.nextSample();
        for (const auto& bubble : voice.state().bubbles)
        {
            ASSERT_LE (bubble.increment, 0.45f);
            // The comparison can be exact because the increment is held at the limit value itself.
            // Free slots are left out, since an old increment may remain in them.
            if (bubble.isSounding() && bubble.increment == 0.45f)
                ++samplesAtLimit;
        }
    }

    EXPECT_GT (samplesAtLimit, 0) << "no bubble glided up to the limit, so it was not tested";
}

//==============================================================================

TEST (OnsetBurst, SilentWithoutPressureOrWithoutVelocity)
{
    struct Case
    {
        float pressure;
        float velocity;
        bool bursts;
    };
    // Pressure and velocity both have to be above zero; either one at zero silences the burst
    // whatever the other is.
    const Case cases[] = { { 0.0f, 1.0f, false }, { 1.0f, 0.0f, false }, { 0.0f, 0.0f, false }, { 1.0f, 1.0f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pressure " << c.pressure << ", velocity " << c.velocity);
        auto settings = voicetest::endlessSettings();
        settings.pressure = c.pressure;
        auto start = voicetest::noteStart (60);
        start.velocity = c.velocity;
        schluerf::Voice voice;
        voice.start (start, settings);

        // Read before any sample is rendered: start() sets the level, and rendering only lets it
        // die away.
        if (c.bursts)
            EXPECT_GT (voice.state().burstLevel, 0.3f);
        else
            EXPECT_EQ (voice.state().burstLevel, 0.0f);

        voicetest::skip (voice, 0.5);
        EXPECT_LT (voice.state().burstLevel, 1.0e-6f) << "the burst belongs to the onset only";
    }
}

//==============================================================================

TEST (DcBlocker, SteadyOffsetInTheSoundIsRemoved)
{
    auto voice = voicetest::startedVoice (voicetest::endlessSettings());
    voicetest::skip (voice, 0.1);

    // Freeze the glottis half open and silence everything that moves: the sound before the
    // blocker becomes a constant.
    auto& state = schluerf::VoiceTestAccess::state (voice);
    // Must hold for the whole measurement, over a second, or a control step would bring the
    // silenced gains back.
    state.controlCountdown = std::numeric_limits<int>::max();
    // Both are cleared, since the increment would otherwise move back towards its target and the
    // phase would start to run again.
    state.increment = state.targetIncrement = 0.0f;
    state.pulsePhase = 0.5f * state.openEnd;
    state.noiseGain = state.flutterDepth = state.hiccupDepth = state.gurgleDepth = 0.0f;
    state.burstLevel = state.bubbleChance = state.hissGain = 0.0f;
    // A chance of zero only prevents new bubbles; those already sounding have to be silenced one
    // by one.
    for (auto& bubble : state.bubbles)
        bubble.amplitude = 0.0f;

    voicetest::skip (voice, 1.0);
    const float offset = voice.state().dcIn; // the blocker's latest input
    // Guards the test itself: without a real offset at the input, the near-zero output below would
    // prove nothing.
    ASSERT_GT (std::abs (offset), 0.1f);
    EXPECT_LT (std::abs (voice.nextSample()), 1.0e-4f * std::abs (offset));
    ASSERT_EQ (voice.state().dcIn, offset) << "the input is steady";

    // A sudden step of the offset passes at first and then dies away by 0.9985 per sample.
    state.velocityGain *= 0.5f;
    // Halving the gain moves the input from offset to 0.5 * offset. The blocker passes the change,
    // so the first output is about -0.5 * offset.
    float previous = voice.nextSample();
    EXPECT_NEAR (previous, -0.5f * offset, 1.0e-3f * std::abs (offset));
    for (int i = 0; i < 2000; ++i)
    {
        const float y = voice.nextSample();
        ASSERT_NEAR (y, 0.9985f * previous, 1.0e-5f * std::abs (offset));
        previous = y;
    }
    // 0.9985 to the power of 2000 is about 0.05, so about 0.025 of the offset is left.
    EXPECT_LT (std::abs (previous), 0.06f * std::abs (offset));
}

} // namespace
