// The voice bank against the scalar voice, the sound's reference: whole notes, sample by sample,
// on every instruction set the processor offers, down to the baseline one every amd64 machine has.
// A lane must stay within 1e-5 (-100 dB) of its scalar twin on every sample and end on exactly
// the same sample, or its random draws have drifted off the reference.

#include <gtest/gtest.h>

#include "engine/VoiceBank.h"
#include "tests/engine/VoiceTestSupport.h"

#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

enum class Shape
{
    held,          // the key is held until the burp ends by itself
    oneShot,       // every press plays the full length; the key goes up early and is ignored
    releasedEarly, // the key goes up long before the end
    endless        // an endless held note, released after a while
};

const char* nameOf (Shape shape)
{
    switch (shape)
    {
        case Shape::held:
            return "held";
        case Shape::oneShot:
            return "one-shot";
        case Shape::releasedEarly:
            return "released early";
        case Shape::endless:
            return "endless";
    }
    return "?";
}

/** Ends and middles of the knobs that shape the sound. */
struct Corner
{
    float pressure, roughness, fizz, vowel, opening, throat, release;
};

constexpr Corner corners[] = {
    { 0.6f, 0.35f, 0.3f, 0.5f, 0.4f, 0.0f, 0.2f }, // the defaults
    { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.01f }, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.3f },
    { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.1f },   { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.05f },
    { 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.2f },
};

constexpr float rates[] = { 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f };
constexpr int keys[] = { 28, 62, 100 };
constexpr Shape shapes[] = { Shape::held, Shape::oneShot, Shape::releasedEarly, Shape::endless };

struct NoteCase
{
    schluerf::Type type;
    Shape shape;
    Corner corner;
    float rate;
    int key;
    bool wheels; // the wheels and the note's own pressure and timbre move while it sounds

    std::string describe() const
    {
        return std::string (nameOf (shape)) + ", type " + std::to_string (static_cast<int> (type)) + ", key " +
               std::to_string (key) + ", " + std::to_string (static_cast<int> (rate)) + " Hz, pressure " +
               std::to_string (corner.pressure) + ", roughness " + std::to_string (corner.roughness) + ", fizz " +
               std::to_string (corner.fizz) + ", vowel " + std::to_string (corner.vowel) + ", throat " +
               std::to_string (corner.throat) + (wheels ? ", wheels and expression moving" : "");
    }
};

/** Every type with every shape at every rate; the knob corners and keys take turns among them. */
std::vector<NoteCase> allCases()
{
    std::vector<NoteCase> cases;
    int i = 0;
    for (float rate : rates)
        for (int type = 0; type < 4; ++type)
            for (Shape shape : shapes)
            {
                cases.push_back ({ static_cast<schluerf::Type> (type), shape, corners[i % std::size (corners)], rate,
                                   keys[(i / 2) % std::size (keys)], i % 3 != 1 });
                ++i;
            }
    return cases;
}

schluerf::SoundSettings settingsOf (const NoteCase& c)
{
    schluerf::SoundSettings settings;
    settings.type = c.type;
    settings.oneShot = c.shape == Shape::oneShot;
    settings.length = c.shape == Shape::endless ? schluerf::kEndlessLength : (c.shape == Shape::held ? 0.5f : 0.4f);
    settings.pressure = c.corner.pressure;
    settings.roughness = c.corner.roughness;
    settings.fizz = c.corner.fizz;
    settings.vowel = c.corner.vowel;
    settings.opening = c.corner.opening;
    settings.throat = c.corner.throat;
    settings.release = c.corner.release;
    return settings;
}

/** What happens to a note, sample by sample after its start: the same for the bank and the twin. */
struct Score
{
    std::size_t releaseAt;
    // Two moves of the note's expression: its bend (as a wheel position), pressure and timbre.
    std::size_t wheelAt[2];
    int wheelTo[2];
    float pressureTo[2];
    float timbreTo[2];

    explicit Score (const NoteCase& c)
    {
        const auto at = [&] (double seconds) { return static_cast<std::size_t> (seconds * c.rate); };
        releaseAt = c.shape == Shape::endless ? at (0.6) : (c.shape == Shape::held ? at (10.0) : at (0.12));
        wheelAt[0] = at (0.05);
        wheelAt[1] = at (0.21);
        wheelTo[0] = 12000;
        wheelTo[1] = 2500;
        pressureTo[0] = 0.8f;
        pressureTo[1] = 0.15f;
        timbreTo[0] = 0.6f;
        timbreTo[1] = -0.9f;
    }

    /** The modulation wheel while the note sounds: a slow ramp up and down. */
    static float modWheelAt (std::size_t sample, float rate)
    {
        const float t = static_cast<float> (sample) / rate;
        return t < 0.3f ? t / 0.3f : std::max (0.0f, 1.0f - (t - 0.3f) / 0.3f);
    }
};

struct Rendered
{
    std::vector<float> samples;
    std::size_t endSample = 0; // the last sample played
};

constexpr std::size_t maxSamples (float rate)
{
    return static_cast<std::size_t> (3.0f * rate);
}

/** The scalar reference: events applied before the sample they fall on; settings refresh every
    `refresh` samples, as the bank's renders do. */
Rendered renderScalar (const NoteCase& c, const std::vector<int>& chunks)
{
    const Score score (c);
    const auto settings = settingsOf (c);

    schluerf::Voice voice;
    voice.start (voicetest::noteStart (c.key, c.rate), settings);

    Rendered out;
    std::size_t t = 0;
    for (std::size_t chunk = 0; voice.isActive() && t < maxSamples (c.rate); ++chunk)
    {
        if (c.wheels)
            voice.updateSettings (settings, Score::modWheelAt (t, c.rate));
        for (int i = 0; i < chunks[chunk % chunks.size()] && voice.isActive(); ++i, ++t)
        {
            if (t == score.releaseAt)
                voice.release();
            for (int w = 0; w < 2; ++w)
                if (c.wheels && t == score.wheelAt[w])
                {
                    voice.setPitchBend (schluerf::pitchWheelToSemitones (score.wheelTo[w]));
                    voice.setExpression (score.pressureTo[w], score.timbreTo[w]);
                }
            out.samples.push_back (voice.nextSample());
            out.endSample = t;
        }
    }
    return out;
}

/** The same notes in the lanes of one bank, each on its own lane, started a few samples apart so
    that their control updates fall on different samples. Renders are cut wherever an event falls,
    as the synthesiser cuts its blocks. */
std::vector<Rendered> renderBank (const std::vector<NoteCase>& cases, const std::vector<int>& chunks)
{
    schluerf::VoiceBank bank;
    const std::size_t numCases = cases.size();
    std::vector<Rendered> out (numCases);
    std::vector<Score> scores;
    std::vector<std::size_t> startAt, nextRefresh (numCases, 0), chunkIndex (numCases, 0);
    std::vector<bool> started (numCases, false), done (numCases, false);
    for (std::size_t k = 0; k < numCases; ++k)
    {
        scores.emplace_back (cases[k]);
        startAt.push_back (5 * k);
    }

    std::vector<float> laneOutput (schluerf::VoiceBank::capacity * schluerf::VoiceBank::maxChunk);
    for (std::size_t now = 0;;)
    {
        std::size_t run = schluerf::VoiceBank::maxChunk;
        bool any = false;
        for (std::size_t k = 0; k < numCases; ++k)
        {
            if (done[k])
                continue;
            any = true;
            const auto& c = cases[k];
            const int lane = static_cast<int> (k);
            if (! started[k])
            {
                if (now < startAt[k])
                {
                    run = std::min (run, startAt[k] - now);
                    continue;
                }
                bank.start (lane, voicetest::noteStart (c.key, c.rate), settingsOf (c));
                started[k] = true;
            }

            // The note's own events, at its own time since its start.
            const std::size_t t = now - startAt[k];
            if (t == nextRefresh[k])
            {
                if (c.wheels)
                    bank.updateSettings (lane, settingsOf (c), Score::modWheelAt (t, c.rate));
                nextRefresh[k] += static_cast<std::size_t> (chunks[chunkIndex[k]++ % chunks.size()]);
            }
            if (t == scores[k].releaseAt)
                bank.release (lane);
            for (int w = 0; w < 2; ++w)
                if (c.wheels && t == scores[k].wheelAt[w])
                {
                    bank.setPitchBend (lane, schluerf::pitchWheelToSemitones (scores[k].wheelTo[w]));
                    bank.setExpression (lane, scores[k].pressureTo[w], scores[k].timbreTo[w]);
                }

            std::size_t nextEvent = nextRefresh[k];
            for (auto at : { scores[k].releaseAt, scores[k].wheelAt[0], scores[k].wheelAt[1] })
                if (at > t)
                    nextEvent = std::min (nextEvent, at);
            run = std::min (run, nextEvent - t);
        }
        if (! any)
            break;

        const auto ended = bank.render (laneOutput.data(), static_cast<int> (run));
        for (std::size_t k = 0; k < numCases; ++k)
        {
            if (done[k] || ! started[k])
                continue;
            const int lane = static_cast<int> (k);
            const bool endedHere = (ended >> lane & 1u) != 0;
            const std::size_t played = endedHere ? static_cast<std::size_t> (bank.endSampleOf (lane) + 1) : run;
            for (std::size_t i = 0; i < run; ++i)
            {
                const float sample = laneOutput[i * schluerf::VoiceBank::capacity + k];
                if (i < played)
                    out[k].samples.push_back (sample);
                else
                    EXPECT_EQ (sample, 0.0f) << "lane " << lane << " sounds after its end";
            }
            out[k].endSample = out[k].samples.size() - 1;
            if (endedHere || out[k].samples.size() >= maxSamples (cases[k].rate))
                done[k] = true;
        }
        now += run;
    }
    return out;
}

void expectLanesMatchTheirTwins (const std::vector<NoteCase>& cases)
{
    const std::vector<int> chunks = { 64, 17, 1, 33, 64, 5 };
    for (std::size_t first = 0; first < cases.size(); first += schluerf::VoiceBank::capacity)
    {
        const std::vector<NoteCase> group (cases.begin() + static_cast<std::ptrdiff_t> (first),
                                           cases.begin() + static_cast<std::ptrdiff_t> (std::min (
                                                               cases.size(), first + schluerf::VoiceBank::capacity)));
        const auto lanes = renderBank (group, chunks);
        for (std::size_t k = 0; k < group.size(); ++k)
        {
            SCOPED_TRACE (group[k].describe());
            const auto twin = renderScalar (group[k], chunks);
            ASSERT_LT (twin.endSample + 1, maxSamples (group[k].rate)) << "the reference note must end";
            EXPECT_EQ (lanes[k].endSample, twin.endSample);

            float largest = 0.0f;
            std::size_t where = 0;
            for (std::size_t i = 0; i < std::min (lanes[k].samples.size(), twin.samples.size()); ++i)
            {
                const float difference = std::abs (lanes[k].samples[i] - twin.samples[i]);
                if (! (difference <= largest))
                {
                    largest = difference;
                    where = i;
                }
            }
            EXPECT_LE (largest, 1.0e-5f) << "at sample " << where;
        }
    }
}

/** Every instruction set this processor offers, from the best down to the baseline one that every
    amd64 processor has (no vector instructions at all). */
std::vector<std::int64_t> instructionSets()
{
    std::vector<std::int64_t> targets;
    for (auto remaining = hwy::SupportedTargets() & HWY_TARGETS; remaining != 0; remaining &= remaining - 1)
        targets.push_back (remaining & -remaining);
    return targets;
}

TEST (VoiceBankInstructionSets, GoFromTheBestDownToTheBaseline)
{
    const auto targets = instructionSets();
    ASSERT_GE (targets.size(), 2u) << "this machine offers nothing beyond the baseline";
    EXPECT_EQ (targets.back(), HWY_STATIC_TARGET);
}

/** Each check runs with the instruction set forced to one of them, then lets the bank choose again. */
struct OnInstructionSet : ::testing::TestWithParam<std::int64_t>
{
    void SetUp() override { hwy::SetSupportedTargetsForTest (GetParam()); }
    void TearDown() override { hwy::SetSupportedTargetsForTest (0); }
};

TEST_P (OnInstructionSet, TheBankUsesIt)
{
    EXPECT_EQ (std::string (schluerf::VoiceBank::instructionSet()), hwy::TargetName (GetParam()));
    const int lanes = schluerf::VoiceBank::lanesPerStep();
    EXPECT_TRUE (lanes == 1 || lanes == 4 || lanes == 8 || lanes == 16) << lanes;
    EXPECT_EQ (schluerf::VoiceBank::capacity % lanes, 0);
}

TEST_P (OnInstructionSet, LanesMatchTheScalarVoice)
{
    expectLanesMatchTheirTwins (allCases());
}

INSTANTIATE_TEST_SUITE_P (VoiceBank, OnInstructionSet, ::testing::ValuesIn (instructionSets()),
                          [] (const ::testing::TestParamInfo<std::int64_t>& info)
                          { return std::string (hwy::TargetName (info.param)); });

TEST (VoiceBank, KilledAndUnusedLanesAreSilentAndALaneCanStartAgain)
{
    schluerf::VoiceBank bank;
    const auto settings = voicetest::endlessSettings();
    bank.start (3, voicetest::noteStart (60), settings);
    bank.start (20, voicetest::noteStart (72), settings);

    std::vector<float> out (schluerf::VoiceBank::capacity * schluerf::VoiceBank::maxChunk);
    bank.render (out.data(), schluerf::VoiceBank::maxChunk);
    bank.kill (3);
    EXPECT_FALSE (bank.isActive (3));
    EXPECT_EQ (bank.getActiveLanes(), 1u << 20);

    for (int block = 0; block < 10; ++block)
    {
        EXPECT_EQ (bank.render (out.data(), schluerf::VoiceBank::maxChunk), 0u);
        for (int i = 0; i < schluerf::VoiceBank::maxChunk; ++i)
            for (int lane = 0; lane < schluerf::VoiceBank::capacity; ++lane)
                if (lane != 20)
                    ASSERT_EQ (out[static_cast<std::size_t> (i * schluerf::VoiceBank::capacity + lane)], 0.0f) << lane;
    }

    // A new note on the killed lane sounds exactly as on a fresh voice.
    bank.start (3, voicetest::noteStart (60, voicetest::kRate, 1), settings);
    auto twin = voicetest::startedVoice (settings, 60, voicetest::kRate, 1);
    bank.render (out.data(), schluerf::VoiceBank::maxChunk);
    for (int i = 0; i < schluerf::VoiceBank::maxChunk; ++i)
        EXPECT_NEAR (out[static_cast<std::size_t> (i * schluerf::VoiceBank::capacity + 3)], twin.nextSample(), 1.0e-5f);
}

} // namespace
