// Every knob at its ends and in the middle, at every sample rate and block size the instrument
// may meet, mono and stereo, with up to more notes than voices: the output stays finite and
// within the unit range, and every voice is free again once the notes are off and the longest
// tail has passed.
#include <gtest/gtest.h>

#include "processor/SchluerforgelProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace
{
/** The parameters in the order of a run's level digits, then the modulation wheel. */
constexpr std::array<const char*, 12> parameterIds = { "type",  "mode",    "pressure", "length",  "roughness", "fizz",
                                                       "vowel", "opening", "throat",   "release", "cellar",    "gain" };
constexpr int numFactors = static_cast<int> (parameterIds.size()) + 1;

struct SweepRun
{
    double sampleRate;
    int blockSize;
    int numChannels;
    int numNotes;       // more than 32 makes the synthesiser steal voices
    const char* levels; // per factor: 0 minimum, 1 middle (normalised 0.5), 2 maximum
};

std::ostream& operator<< (std::ostream& out, const SweepRun& run)
{
    return out << run.sampleRate << " Hz, block " << run.blockSize << ", " << run.numChannels << " ch, " << run.numNotes
               << " notes, levels " << run.levels;
}

// The level columns are the strength-2 orthogonal array L27(3^13) (rows: all a, b, c in 0..2;
// columns: the sums a·x + b·y + c·z mod 3), so every pair of levels of any two factors meets;
// eight short rows are played a second time. Rate and block size run through all 35 pairs and
// each rate meets long and short tails; where a tail is long and the rate high, fewer notes
// keep the run quick.
constexpr SweepRun runs[] = {
    { 8000, 1, 2, 16, "2102021102210" },     { 8000, 17, 1, 40, "0111000111222" },
    { 8000, 64, 2, 40, "1201012201120" },    { 8000, 512, 1, 40, "1012201201201" },
    { 8000, 4096, 2, 40, "2021210210210" },  { 22050, 1, 1, 40, "0000000000000" },
    { 22050, 17, 2, 8, "0222000222111" },    { 22050, 64, 1, 16, "2210210102021" },
    { 22050, 512, 2, 40, "0111222000111" },  { 22050, 4096, 1, 40, "2210102021210" },
    { 44100, 1, 2, 40, "1120120201012" },    { 44100, 17, 1, 40, "1120012120201" },
    { 44100, 64, 2, 4, "2102102210021" },    { 44100, 512, 1, 8, "1120201012120" },
    { 44100, 4096, 2, 16, "1201201120012" }, { 48000, 1, 1, 40, "2021021021021" },
    { 48000, 17, 2, 40, "0000111111111" },   { 48000, 64, 1, 40, "2210021210102" },
    { 48000, 512, 2, 4, "0222111000222" },   { 48000, 4096, 1, 8, "0000222222222" },
    { 96000, 1, 2, 2, "2021102102102" },     { 96000, 17, 1, 16, "1012120120120" },
    { 96000, 64, 2, 16, "2210021210102" },   { 96000, 512, 1, 16, "0000111111111" },
    { 96000, 4096, 2, 2, "2102210021102" },  { 192000, 1, 1, 1, "0222222111000" },
    { 192000, 17, 2, 1, "1012012012012" },   { 192000, 64, 1, 8, "1012201201201" },
    { 192000, 512, 2, 8, "1120012120201" },  { 192000, 4096, 1, 8, "1120120201012" },
    { 384000, 1, 2, 4, "2210102021210" },    { 384000, 17, 1, 1, "0111111222000" },
    { 384000, 64, 2, 1, "1201120012201" },   { 384000, 512, 1, 4, "2021210210210" },
    { 384000, 4096, 2, 4, "0000000000000" },
};

float normalisedLevel (char digit)
{
    return static_cast<float> (digit - '0') * 0.5f;
}

/** Renders blocks and keeps count of samples that are not finite or leave the unit range. */
struct Session
{
    explicit Session (const SweepRun& r)
        : run (r)
        , buffer (r.numChannels, r.blockSize)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (run.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        busesAccepted = processor.setBusesLayout (layout);

        for (std::size_t i = 0; i < parameterIds.size(); ++i)
            processor.getValueTreeState()
                .getParameter (parameterIds[i])
                ->setValueNotifyingHost (normalisedLevel (run.levels[i]));

        processor.prepareToPlay (run.sampleRate, run.blockSize);
        midi.ensureSize (2048);
    }

    void renderBlock()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        renderedSamples += run.blockSize;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < run.blockSize; ++i)
            {
                const float s = samples[i];
                if (! std::isfinite (s) || std::abs (s) > 1.0f)
                    ++badSamples;
                peak = std::max (peak, std::abs (s));
            }
        }
    }

    double seconds() const { return static_cast<double> (renderedSamples) / run.sampleRate; }

    const SweepRun& run;
    processor::SchluerforgelProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool busesAccepted = false;
    std::int64_t renderedSamples = 0;
    std::int64_t badSamples = 0;
    float peak = 0.0f;
};

struct ExtremeSettings : ::testing::TestWithParam<SweepRun>
{
};

TEST_P (ExtremeSettings, OutputStaysFiniteAndBoundedAndEveryVoiceComesFree)
{
    const SweepRun& run = GetParam();
    Session session (run);
    ASSERT_TRUE (session.busesAccepted);
    auto& processor = session.processor;

    // Wheels at their ends and in the middle; then the notes, spread from key 0 to key 127,
    // over all channels, alternately softest and loudest.
    const int modWheel = (run.levels[numFactors - 1] - '0') * 127 / 2;
    const int pitchWheel = static_cast<int> (run.sampleRate + run.blockSize) % 3 * 8191;
    for (int channel = 1; channel <= 16; ++channel)
    {
        session.midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, modWheel), 0);
        session.midi.addEvent (juce::MidiMessage::pitchWheel (channel, pitchWheel), 0);
    }
    for (int i = 0; i < run.numNotes; ++i)
    {
        const int note = run.numNotes == 1 ? 127 : i * 127 / (run.numNotes - 1);
        session.midi.addEvent (
            juce::MidiMessage::noteOn (1 + i % 16, note, static_cast<juce::uint8> (i % 2 == 0 ? 127 : 1)), 0);
    }

    // Hold for a quarter of a second.
    constexpr double holdSeconds = 0.25;
    while (session.seconds() < holdSeconds)
        session.renderBlock();
    EXPECT_EQ (processor.getNumActiveVoices(), std::min (run.numNotes, processor::SchluerforgelProcessor::numVoices));

    for (int channel = 1; channel <= 16; ++channel)
        session.midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
    const double notesOffAt = session.seconds();

    // A held burp ends with the keys (or at its length, if shorter); a one-shot burp runs its
    // length, at most 8 s. The release then falls below audibility within ten time constants:
    // a third of the release time, and at least 0.1 s after a burp ends by itself.
    const auto& settings = processor.getVoiceSettings();
    const double length = std::min<double> (settings.length, schluerf::kEndlessLength);
    const double soundEnds = settings.oneShot ? length : std::min (notesOffAt, length);
    const double tail = 10.0 * std::max (0.1, static_cast<double> (settings.release) / 3.0);
    const double allowed = soundEnds + tail + static_cast<double> (run.blockSize) / run.sampleRate;

    while (processor.getNumActiveVoices() > 0 && session.seconds() <= allowed)
        session.renderBlock();

    EXPECT_EQ (processor.getNumActiveVoices(), 0)
        << "voices still busy " << session.seconds() << " s after the start; allowed " << allowed << " s";
    EXPECT_EQ (session.badSamples, 0) << "of " << session.renderedSamples * run.numChannels << " samples";
    EXPECT_GT (session.peak, 0.0f) << "the notes were heard";
}

INSTANTIATE_TEST_SUITE_P (Sweep, ExtremeSettings, ::testing::ValuesIn (runs));

TEST (ExtremeSettingsTable, EveryPairOfLevelsOfAnyTwoFactorsIsPlayed)
{
    for (int a = 0; a < numFactors; ++a)
    {
        for (int b = a + 1; b < numFactors; ++b)
        {
            std::set<std::pair<char, char>> seen;
            for (const auto& run : runs)
                seen.insert ({ run.levels[a], run.levels[b] });
            EXPECT_EQ (seen.size(), 9u) << "factors " << a << " and " << b;
        }
    }
}

TEST (ExtremeSettingsTable, EverySampleRateMeetsEveryBlockSize)
{
    std::set<std::pair<double, int>> seen;
    for (const auto& run : runs)
        seen.insert ({ run.sampleRate, run.blockSize });
    EXPECT_EQ (seen.size(), 7u * 5u);
}
} // namespace
