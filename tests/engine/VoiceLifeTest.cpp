// The life of a note: attack, automatic end after the burp's length, endless held notes,
// the release fade and what an ended voice does.

#include <gtest/gtest.h>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <type_traits>

using voicetest::kRate;

namespace
{

// Renders notes sample by sample and reads voice.state() after each one to find when the envelope
// is full, when the release begins and when the voice stops. The two search helpers advance the
// voice they are given, so a test calls them in the order of the note's life: start, release, end.
// Their time limits turn a note that never gets there into an empty result instead of an endless
// loop. Times are compared to within a control step or so, because the voice notices its length
// only at such steps, 16 samples apart.
constexpr double controlPeriod = 16.0 / kRate;

/** Renders until the release begins; the time in seconds of the sample on which it began. */
std::optional<double> releaseStart (schluerf::Voice& voice, double maxSeconds)
{
    // The limit bounds the search; a caller that expects an end must allow more time than the
    // note's length.
    const auto limit = voicetest::samplesIn (maxSeconds);
    for (std::size_t i = 0; i < limit; ++i)
    {
        // The state is read after the sample, so the index returned is that of the sample during
        // which the release began, counted from this call and not from the note's start.
        voice.nextSample();
        if (voice.state().releasing)
            return static_cast<double> (i) / kRate;
    }
    return std::nullopt;
}

/** Renders until the voice has ended; the number of samples it took. */
std::optional<std::size_t> samplesUntilEnd (schluerf::Voice& voice, double maxSeconds)
{
    const auto limit = voicetest::samplesIn (maxSeconds);
    for (std::size_t i = 0; i < limit; ++i)
    {
        // The sample that ends the voice is counted too, hence i + 1. A voice that is already
        // inactive would give 1, not 0.
        voice.nextSample();
        if (! voice.state().active)
            return i + 1;
    }
    return std::nullopt;
}

// Everything not named here stays at its default. A length at the endless limit means an endless
// note only if oneShot is false.
schluerf::SoundSettings lengthSettings (float length, bool oneShot, float release = 0.2f)
{
    schluerf::SoundSettings settings;
    settings.length = length;
    settings.oneShot = oneShot;
    settings.release = release;
    return settings;
}

//==============================================================================

TEST (NoteAttack, LinearRiseFrom35msAtNoPressureTo6msAtFullPressure)
{
    struct Case
    {
        float pressure;
        double attackSeconds;
    };
    // The attack falls in a straight line with pressure, 0.035 - 0.029 * pressure seconds. The
    // middle row pins that line: 0.035 - 0.0145 = 0.0205.
    const Case cases[] = { { 0.0f, 0.035 }, { 0.5f, 0.0205 }, { 1.0f, 0.006 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pressure " << c.pressure);
        auto settings = voicetest::endlessSettings();
        settings.pressure = c.pressure;
        auto voice = voicetest::startedVoice (settings);

        const auto attackSamples = voicetest::samplesIn (c.attackSeconds);
        voicetest::skip (voice, 0.5 * c.attackSeconds);
        // A linear rise moves 1 / attackSamples per sample, so this tolerance is two samples'
        // worth. A curved rise with the right total time would fail here.
        EXPECT_NEAR (voice.state().envelope, 0.5f, 2.0f / static_cast<float> (attackSamples)) << "linear";

        // Counting goes on from the half already skipped. The cap at twice the expected attack
        // ends the loop if the envelope never reaches 1.
        std::size_t samples = voicetest::samplesIn (0.5 * c.attackSeconds);
        while (voice.state().envelope < 1.0f && samples < attackSamples * 2)
        {
            voice.nextSample();
            ++samples;
        }
        EXPECT_NEAR (static_cast<double> (samples), static_cast<double> (attackSamples), 2.0);
        // Compared exactly: the rise has to land on 1 itself, neither just below it nor beyond.
        EXPECT_EQ (voice.state().envelope, 1.0f);
    }
}

// The expected end is in seconds from the start of the note, after the length has been brought
// into its range.
struct AutomaticEndCase
{
    float length;
    bool oneShot;
    double expectedEnd;
};

// Lets GoogleTest print a failing case in words rather than as raw bytes.
std::ostream& operator<< (std::ostream& out, const AutomaticEndCase& c)
{
    return out << "length " << c.length << (c.oneShot ? " one-shot" : " held");
}

class AutomaticEnd : public testing::TestWithParam<AutomaticEndCase>
{
};

TEST_P (AutomaticEnd, NoteEndsByItselfAtItsLengthBetweenFifthOfASecondAndEightSeconds)
{
    const auto& c = GetParam();
    auto voice = voicetest::startedVoice (lengthSettings (c.length, c.oneShot));

    // Twelve seconds is well beyond the longest automatic end of 8 s, so an empty result means the
    // note would not end.
    const auto end = releaseStart (voice, 12.0);
    ASSERT_TRUE (end.has_value()) << "the note never ended";

    // The end is noticed at the first control step that reaches the length; a control step
    // is stamped with the time at the end of its 16 samples.
    const double stamp = *end + controlPeriod;
    // The lower bound forbids an early end, the upper one allows a single control step of delay. A
    // length of 1.0 s must therefore be stamped between 1.0 s and 1.0 s plus 16 samples, give or
    // take the small rounding margins.
    EXPECT_GE (stamp, c.expectedEnd - 1.0e-6);
    EXPECT_LE (stamp, c.expectedEnd + controlPeriod + 1.0e-3);
    // These two bounds do not depend on the table's expected value: whatever the length setting,
    // the end stays within the permitted range.
    EXPECT_GE (stamp, 0.2 - 1.0e-6);
    EXPECT_LE (stamp, schluerf::kEndlessLength + controlPeriod + 1.0e-3);
    // Tells the voice's own end apart from a release by key, which leaves this flag false.
    EXPECT_TRUE (voice.state().autoReleased);
}

// Zero, negative and very short lengths are raised to 0.2 s; 30 s and infinity are brought down to
// 8 s. The rows at 8 s and above are one-shots, because a held note of such a length has no
// automatic end.
INSTANTIATE_TEST_SUITE_P (Lengths, AutomaticEnd,
                          testing::Values (AutomaticEndCase{ 0.0f, false, 0.2 }, AutomaticEndCase{ -3.0f, true, 0.2 },
                                           AutomaticEndCase{ 0.05f, false, 0.2 }, AutomaticEndCase{ 0.2f, true, 0.2 },
                                           AutomaticEndCase{ 1.0f, false, 1.0 }, AutomaticEndCase{ 2.5f, true, 2.5 },
                                           AutomaticEndCase{ 7.98f, false, 7.98 }, // held, yet ends
                                           AutomaticEndCase{ 8.0f, true, 8.0 }, AutomaticEndCase{ 30.0f, true, 8.0 },
                                           AutomaticEndCase{ std::numeric_limits<float>::infinity(), true, 8.0 }));

TEST (AutomaticEnd, AKeyTunedToTheEdgesOfHearingEndsOnTimeAndStaysFinite)
{
    // A scale may put a key at 8 Hz or at 20 kHz, above what the voice plays at 32 kHz: the
    // pitch is held at the voice's limit and the burp still ends at its length, as any other.
    constexpr float rate = 32000.0f;
    // In order: 8 Hz, 20 kHz and an ordinary key for comparison. At 32 kHz the second would need
    // 20000 / 32000 = 0.625 cycles per sample, so it is held at 0.45, which is 14.4 kHz.
    for (const float pitch : { -0.3763166f, 135.07623f, 60.0f })
    {
        SCOPED_TRACE (pitch);
        auto start = voicetest::noteStart (60, rate);
        start.pitch = pitch;
        schluerf::Voice voice;
        voice.start (start, lengthSettings (0.5f, true));
        EXPECT_LE (voice.state().targetIncrement, 0.45f);

        std::size_t samples = 0;
        bool finite = true;
        // The 2 s cap keeps a voice that misses its end from hanging the test; the count would
        // then be far from the expected 0.5 s.
        while (! voice.state().releasing && samples < voicetest::samplesIn (2.0, rate))
        {
            finite = finite && std::isfinite (voice.nextSample());
            ++samples;
        }
        EXPECT_TRUE (finite);
        EXPECT_NEAR (static_cast<double> (samples) / rate, 0.5, 2 * 16.0 / rate);
    }
}

TEST (HeldNote, EndlessLengthSoundsUntilTheKeyIsReleased)
{
    // Endless begins just below the limit: 7.99 s already counts, while a held 7.98 s still ends
    // by itself.
    const float endlessLengths[] = { 7.99f, 8.0f, 30.0f };

    for (auto length : endlessLengths)
    {
        SCOPED_TRACE (testing::Message() << "length " << length);
        auto voice = voicetest::startedVoice (lengthSettings (length, false));

        // Ten seconds is longer than the 8 s at which a one-shot of these lengths would have
        // ended.
        EXPECT_FALSE (releaseStart (voice, 10.0).has_value());
        EXPECT_TRUE (voice.state().active);
        EXPECT_EQ (voice.state().envelope, 1.0f);

        voice.release(); // the key goes up
        const auto fadeSamples = samplesUntilEnd (voice, 2.0);
        ASSERT_TRUE (fadeSamples.has_value());
        EXPECT_FALSE (voice.state().autoReleased);

        // 0.2 s release knob: a time constant of 1/15 s takes about 0.6 s down to -80 dB.
        EXPECT_NEAR (static_cast<double> (*fadeSamples) / kRate, std::log (1.0e4) * 0.2 / 3.0, 0.01);
    }
}

//==============================================================================

struct ReleaseCase
{
    float releaseKnob;
    bool automaticEnd;
    double expectedTimeConstant;
};

TEST (ReleaseFade, TimeConstantIsAThirdOfTheKnobWithFloorsForAutomaticAndKeyEnds)
{
    // A third of the knob, but at least 0.1 s for an automatic end and 0.005 s for a key release.
    // A knob at 0.01 gives 0.0033 s, so the floor applies in both cases; 0.3 gives 0.1 s, where
    // the automatic floor just stops mattering.
    const ReleaseCase cases[] = {
        { 0.01f, true, 0.1 },    // an automatic end never snaps off
        { 0.01f, false, 0.005 }, // a key release may be quick, but not a click
        { 0.0f, false, 0.005 },  { 0.3f, true, 0.1 },  { 0.3f, false, 0.1 },
        { 0.6f, true, 0.2 },     { 1.5f, false, 0.5 }, { 1.5f, true, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "release " << c.releaseKnob << (c.automaticEnd ? " automatic" : " key"));

        // The key cases get 2 s so that their automatic end cannot fall into the measurement,
        // which starts after half a second.
        auto voice = voicetest::startedVoice (lengthSettings (c.automaticEnd ? 0.5f : 2.0f, false, c.releaseKnob));

        if (c.automaticEnd)
        {
            ASSERT_TRUE (releaseStart (voice, 1.0).has_value());
        }
        else
        {
            voicetest::skip (voice, 0.5);
            voice.release();
            // One sample into the release, as releaseStart leaves it in the other branch, so both
            // measurements begin with the fade already running.
            voice.nextSample();
        }

        const float before = voice.state().envelope;
        const auto span = voicetest::samplesIn (0.5 * c.expectedTimeConstant);
        for (std::size_t i = 0; i < span; ++i)
            voice.nextSample();
        const float after = voice.state().envelope;

        ASSERT_GT (after, 0.0f);
        // An exponential fade obeys after = before * exp (-t / T), hence T = t / log (before /
        // after). Over half a time constant the level falls to about 0.61, far from the threshold
        // at which the voice ends.
        const double measured = static_cast<double> (span) / kRate / std::log (before / after);
        EXPECT_NEAR (measured, c.expectedTimeConstant, 0.01 * c.expectedTimeConstant);
        EXPECT_EQ (voice.state().autoReleased, c.automaticEnd);
    }
}

TEST (ReleaseFade, LastAudibleSampleIsStillPlayedAndThenTheVoiceIsSilent)
{
    for (bool automaticEnd : { true, false })
    {
        SCOPED_TRACE (automaticEnd ? "automatic end" : "key release");
        // The held case uses the endless length, so only release() can end it. The short knob
        // leaves the fades on their floors, and both are over well within the 3 s allowed below.
        auto voice = voicetest::startedVoice (lengthSettings (automaticEnd ? 0.3f : 8.0f, false, 0.01f));
        voicetest::skip (voice, 0.25);
        if (! automaticEnd)
            voice.release();

        float envelopeBefore = voice.state().envelope;
        float last = 0.0f;
        for (int i = 0; i < 3 * static_cast<int> (kRate) && voice.state().active; ++i)
        {
            // Taken before each sample, so after the loop it holds the level from which the final
            // sample started.
            envelopeBefore = voice.state().envelope;
            last = voice.nextSample();
        }

        ASSERT_FALSE (voice.state().active);
        // The voice ends on the sample that takes the envelope below 1.0e-4, which is -80 dB:
        // still at or above it before, below it afterwards.
        EXPECT_GE (envelopeBefore, 1.0e-4f);
        EXPECT_LT (voice.state().envelope, 1.0e-4f);
        EXPECT_NE (last, 0.0f) << "the final sample is played, not dropped";
        // The sample handed out is the DC blocker's output itself, with nothing applied after it.
        EXPECT_EQ (last, voice.state().dcOut);

        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (voice.nextSample(), 0.0f);
    }
}

//==============================================================================

static_assert (std::is_trivially_copyable_v<schluerf::Voice>, "the voice's state can be copied byte by byte");

using VoiceBytes = std::array<unsigned char, sizeof (schluerf::Voice)>;

// Copies the whole object, padding included. That is fine for comparing one voice with its own
// earlier bytes, but two equal voices need not match this way.
VoiceBytes bytesOf (const schluerf::Voice& voice)
{
    VoiceBytes bytes;
    std::memcpy (bytes.data(), &voice, sizeof (voice));
    return bytes;
}

TEST (InactiveVoice, ReturnsExactlyZeroAndChangesNothing)
{
    // The three voices are inactive for different reasons: never started, faded out to the end,
    // and cut off by kill().
    schluerf::Voice neverStarted;

    auto ended = voicetest::startedVoice (lengthSettings (0.2f, true, 0.01f));
    ASSERT_TRUE (samplesUntilEnd (ended, 2.0).has_value());

    auto stopped = voicetest::startedVoice (voicetest::endlessSettings());
    voicetest::skip (stopped, 0.1);
    stopped.kill(); // taken away without a fade

    for (auto* voice : { &neverStarted, &ended, &stopped })
    {
        const auto before = bytesOf (*voice);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (voice->nextSample(), 0.0f);
        // Compared inside EXPECT_TRUE so that a failure does not print two full byte arrays.
        EXPECT_TRUE (bytesOf (*voice) == before);
    }
}

} // namespace
