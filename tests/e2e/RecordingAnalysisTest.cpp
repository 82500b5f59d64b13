/*
 * Feeds recordingcheck::judge synthetic recordings whose pitches and timing are known and checks
 * its verdicts. Performance appends silence and harmonic tones to one sample buffer, and playKeys
 * strings them into a melody that each test passes on whole, damaged or trimmed. The tests cover
 * ordered playing, detuned and wrong keys, silence, a missing burp, a non-finite sample and a loop
 * joined midway.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tests/e2e/RecordingAnalysis.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;

/** A stand-in for a recorded performance: harmonic tones at the given frequencies, each held for
    a while and then fading, followed by a quiet tail like a room's, with gaps between them. */
struct Performance
{
    std::vector<float> samples;

    void addSilence (double seconds)
    {
        samples.resize (samples.size() + static_cast<std::size_t> (seconds * sampleRate), 0.0f);
    }

    // Appends heldSeconds + 0.8 s of samples: the held part, a 0.2 s fade and a 0.6 s tail. The
    // phase runs on through all three, so the pitch stays constant.
    void addTone (double hz, double heldSeconds, float level = 0.5f)
    {
        const auto held = static_cast<std::size_t> (heldSeconds * sampleRate);
        const auto fade = static_cast<std::size_t> (0.2 * sampleRate);
        const auto tail = static_cast<std::size_t> (0.6 * sampleRate);

        for (std::size_t i = 0; i < held + fade + tail; ++i)
        {
            const double t = static_cast<double> (i) / sampleRate;
            double value = 0.0;

            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                value += std::sin (twoPi * hz * harmonic * t) / harmonic;

            double envelope = std::min (1.0, t / 0.01);

            // The tail must be tested first, since i >= held is true there too and the linear fade
            // would go negative. It starts at 0.02 of the held level, about 34 dB down, so under
            // findSounds' 24 dB threshold it counts as quiet.
            if (i >= held + fade)
                envelope = 0.02 * std::exp (-static_cast<double> (i - held - fade) / (0.15 * sampleRate));
            else if (i >= held)
                envelope *= 1.0 - static_cast<double> (i - held) / static_cast<double> (fade);

            samples.push_back (static_cast<float> (level * envelope * value));
        }
    }
};

Performance playKeys (const std::vector<int>& keys, double centsSharp = 0.0)
{
    Performance performance;
    // Keeps the first burp out of frame 0, where findSounds would mark it as cut off.
    performance.addSilence (0.5);

    for (auto key : keys)
    {
        // With 0.8 s held, each key takes 1.9 s including the silence after it. The pitch is
        // measured from 0.25 s to 0.65 s after the onset, well inside the held part.
        performance.addTone (pitchestimate::noteToHz (key) * std::exp2 (centsSharp / 1200.0), 0.8);
        performance.addSilence (0.3);
    }

    return performance;
}

TEST (RecordingCheck, HearsEveryKeyAtItsPitchInTheOrderPlayed)
{
    const std::vector<int> keys{ 36, 57, 69, 84, 48, 51, 60, 64 };
    const auto performance = playKeys (keys);

    const auto verdict = recordingcheck::judge (performance.samples, sampleRate, keys, false, 10.0);

    EXPECT_TRUE (verdict.passed()) << (verdict.problems.empty() ? "" : verdict.problems.front());
    ASSERT_EQ (verdict.notes.size(), keys.size());

    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ (verdict.notes[i].expectedNote, keys[i]);
        ASSERT_TRUE (verdict.notes[i].centsOff.has_value());
        EXPECT_NEAR (*verdict.notes[i].centsOff, 0.0, 1.0);
    }

    EXPECT_LT (verdict.largestCentsOff, 1.0);
}

TEST (RecordingCheck, ReportsBurpsThatAreOutOfTune)
{
    const std::vector<int> keys{ 45, 57, 72 };

    const auto slightlySharp = recordingcheck::judge (playKeys (keys, 25.0).samples, sampleRate, keys, false, 10.0);
    EXPECT_FALSE (slightlySharp.passed());
    EXPECT_NEAR (slightlySharp.largestCentsOff, 25.0, 2.0);

    // Key 58 sounds where 57 is expected, one semitone or 100 cents off; the other two fit.
    const auto wrongKeys = recordingcheck::judge (playKeys ({ 45, 58, 72 }).samples, sampleRate, keys, false, 10.0);
    EXPECT_FALSE (wrongKeys.passed());
    EXPECT_NEAR (wrongKeys.largestCentsOff, 100.0, 2.0);
}

TEST (RecordingCheck, ReportsSilenceAndMissingBurps)
{
    Performance silence;
    silence.addSilence (3.0);
    EXPECT_FALSE (recordingcheck::judge (silence.samples, sampleRate, { 60 }, false, 10.0).passed());

    // Two burps against three keys fail on the count, and pairing in order also sets the burp of
    // key 60 against key 55.
    const auto oneMissing =
        recordingcheck::judge (playKeys ({ 48, 60 }).samples, sampleRate, { 48, 55, 60 }, false, 10.0);
    EXPECT_FALSE (oneMissing.passed());

    auto broken = playKeys ({ 60 });
    // Sample 1000 lies in the leading silence, so it is the check for finite samples that has to
    // catch it, not a pitch measurement.
    broken.samples[1000] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (recordingcheck::judge (broken.samples, sampleRate, { 60 }, false, 10.0).passed());
}

TEST (RecordingCheck, JoinsALoopAnywhereAndSkipsBurpsCutOffByTheRecording)
{
    const std::vector<int> pattern{ 45, 57, 72 };

    // The recording starts in the middle of the second key's burp and ends in the first one's.
    auto performance = playKeys ({ 57, 72, 45, 57, 72, 45 });
    // The burps start at 0.5 s, 2.4 s and so on to 10.0 s, in 11.9 s overall. Cutting at 0.9 s and
    // 10.3 s leaves the first and last burps incomplete, and judge drops both.
    const auto cutStart = static_cast<std::size_t> (0.9 * sampleRate);
    const auto cutEnd = performance.samples.size() - static_cast<std::size_t> (1.6 * sampleRate);
    const std::vector<float> excerpt (performance.samples.begin() + static_cast<std::ptrdiff_t> (cutStart),
                                      performance.samples.begin() + static_cast<std::ptrdiff_t> (cutEnd));

    const auto verdict = recordingcheck::judge (excerpt, sampleRate, pattern, true, 10.0);

    EXPECT_TRUE (verdict.passed()) << (verdict.problems.empty() ? "" : verdict.problems.front());
    // Six burps less the two cut off leave four, more than one round of the pattern. Rotation 2
    // fits: it starts at 72 and wraps to 45, 57, 72.
    ASSERT_EQ (verdict.notes.size(), 4u);
    EXPECT_EQ (verdict.notes[0].expectedNote, 72);
    EXPECT_EQ (verdict.notes[1].expectedNote, 45);
    EXPECT_EQ (verdict.notes[2].expectedNote, 57);
    EXPECT_EQ (verdict.notes[3].expectedNote, 72);

    // In a loop the order still counts: the same keys in another order do not fit.
    EXPECT_FALSE (recordingcheck::judge (excerpt, sampleRate, { 45, 72, 57 }, true, 10.0).passed());
}

} // namespace
