/*
 * Renders short MIDI files with the tool and reads the WAV files back to check format, length,
 * timing and sound. The fixture writes one note that starts at 0.25 s and is released at 0.75 s,
 * and expected lengths are counted from that last event plus the tail. Tests of bit depth and
 * block size compare against a second render in 32-bit float, so only the setting under test may
 * make a difference. The others cover the defaults, the printed summary, the ways a render ends
 * and files with several tracks.
 */
#include "tests/tools/render/RenderTestSupport.h"

namespace
{
using rendertest::runRenderer;

/** One short note, released at 0.75 s: the last event of the file. */
constexpr double noteStart = 0.25;
constexpr double lastEventSeconds = 0.75;

class RenderFormat : public rendertest::ScratchDirectoryTest
{
protected:
    void SetUp() override
    {
        rendertest::ScratchDirectoryTest::SetUp();
        rendertest::writeMidiFile (file ("note.mid"), { { noteStart, lastEventSeconds - noteStart, 60 } });
    }

    // The options go before the two paths, input first. Both names are taken inside the test's
    // directory.
    rendertest::ToolRun render (const juce::String& outputName, const juce::StringArray& options)
    {
        auto arguments = options;
        arguments.add (path ("note.mid"));
        arguments.add (path (outputName));
        return runRenderer (arguments);
    }
};

//==============================================================================
struct FormatCase
{
    int bitDepth;
    double sampleRate;
    // Whether samples are stored as floats; of the cases below only 32 bit is.
    bool isFloatingPoint;
};

void PrintTo (const FormatCase& c, std::ostream* os)
{
    *os << c.bitDepth << " bit at " << c.sampleRate << " Hz";
}

class RenderBitDepth
    : public RenderFormat
    , public ::testing::WithParamInterface<FormatCase>
{
};

TEST_P (RenderBitDepth, WritesAReadableStereoFileOfThatFormat)
{
    const auto& format = GetParam();
    const juce::String rate (format.sampleRate, 0);
    // Has to match the --tail text of both renders below, as the expected length is worked out
    // from it.
    constexpr double tail = 0.5;

    const auto run =
        render ("out.wav", { "--bit-depth", juce::String (format.bitDepth), "--sample-rate", rate, "--tail", "0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Same rate and tail, so the two files can be compared sample by sample.
    const auto reference = render ("reference.wav", { "--bit-depth", "32", "--sample-rate", rate, "--tail", "0.5" });
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    const auto floatWav = rendertest::readWavFile (file ("reference.wav"));
    ASSERT_TRUE (wav.has_value());
    ASSERT_TRUE (floatWav.has_value());

    EXPECT_EQ (wav->bitsPerSample, format.bitDepth);
    EXPECT_EQ (wav->isFloatingPoint, format.isFloatingPoint);
    EXPECT_EQ (wav->sampleRate, format.sampleRate);
    EXPECT_EQ (wav->audio.getNumChannels(), 2);

    // Event time and tail are rounded to samples separately and then added: at 44100 Hz 33075 +
    // 22050 = 55125.
    const auto expectedLength =
        std::llround (lastEventSeconds * format.sampleRate) + std::llround (tail * format.sampleRate);
    EXPECT_EQ (wav->getNumSamples(), expectedLength);

    // The same sound as the float render, apart from the rounding to the bit depth.
    ASSERT_EQ (floatWav->getNumSamples(), wav->getNumSamples());
    // Keeps the comparison below from passing on two silent files.
    EXPECT_GT (floatWav->peak (0.0, lastEventSeconds), 0.05f);
    // The distance between neighbouring sample values over the range -1 to 1: 2^-15 for 16 bit,
    // 2^-23 for 24 bit. At 32 bit it is 2^-31, so the two float renders must practically agree.
    const auto quantisationStep = std::ldexp (1.0f, 1 - format.bitDepth);
    float largestDifference = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < wav->getNumSamples(); ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (wav->audio.getSample (channel, i) -
                                                                         floatWav->audio.getSample (channel, i)));

    EXPECT_LE (largestDifference, quantisationStep);
}

INSTANTIATE_TEST_SUITE_P (Wav, RenderBitDepth,
                          ::testing::Values (FormatCase{ 16, 44100.0, false }, FormatCase{ 24, 48000.0, false },
                                             FormatCase{ 32, 96000.0, true }));

//==============================================================================
TEST_F (RenderFormat, DefaultsToTwentyFourBitsAtFortyEightKilohertz)
{
    const auto run = render ("out.wav", {});
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->bitsPerSample, 24);
    EXPECT_FALSE (wav->isFloatingPoint);
    EXPECT_EQ (wav->sampleRate, 48000.0);
}

TEST_F (RenderFormat, SummaryNamesTheFileItsDurationAndPeak)
{
    const auto run = render ("out.wav", { "--bit-depth", "32", "--tail", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());

    const auto summary = run.output.trim();
    // Success prints a single line and nothing besides.
    EXPECT_EQ (juce::StringArray::fromLines (summary).size(), 1) << summary;
    EXPECT_TRUE (summary.contains (path ("out.wav"))) << summary;

    // 0.75 s plus the tail of 1 s is expected to read "1.75 s".
    const auto seconds = (double) wav->getNumSamples() / wav->sampleRate;
    EXPECT_TRUE (summary.contains (juce::String (seconds, 2) + " s")) << summary;

    // The largest magnitude over both channels. The file is written as float so that rounding to a
    // bit depth cannot shift the printed decimal.
    const auto peak = juce::Decibels::gainToDecibels (wav->audio.getMagnitude (0, wav->getNumSamples()));
    EXPECT_TRUE (summary.contains ("peak " + juce::String (peak, 1) + " dBFS")) << summary;
}

//==============================================================================
class RenderBlockSize
    : public RenderFormat
    , public ::testing::WithParamInterface<int>
{
};

TEST_P (RenderBlockSize, StartsTheNoteAtItsSampleWhateverTheBlockSize)
{
    const auto blockSize = juce::String (GetParam());
    const auto run = render ("out.wav", { "--block-size", blockSize, "--bit-depth", "32", "--tail", "0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto reference = render ("reference.wav", { "--bit-depth", "32", "--tail", "0.5" });
    ASSERT_EQ (reference.exitCode, 0) << reference.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    const auto referenceWav = rendertest::readWavFile (file ("reference.wav"));
    ASSERT_TRUE (wav.has_value());
    ASSERT_TRUE (referenceWav.has_value());

    // Before the note everything is exactly silent; its first sample may still be zero
    // as the attack starts from nothing.
    const auto noteSample = juce::roundToInt (noteStart * wav->sampleRate);
    // At the default 48000 Hz the note belongs at sample 12000, so 12000 and 12001 are accepted.
    const auto onset = wav->firstSoundingSample();
    EXPECT_GE (onset, noteSample);
    EXPECT_LE (onset, noteSample + 1);

    // Events reach the processor at their own sample, so the block size changes nothing.
    EXPECT_TRUE (wav->sameAudioAs (*referenceWav));
}

// The note at sample 12000 falls 32 samples into a block of 64 and 3808 into one of 4096, but on
// the first sample of a block of 500 or 1000. That covers events inside a block as well as on its
// edge.
INSTANTIATE_TEST_SUITE_P (Blocks, RenderBlockSize, ::testing::Values (64, 500, 1000, 4096));

//==============================================================================
TEST_F (RenderFormat, WithoutATailRendersUntilTheSoundHasDiedAway)
{
    const auto run = render ("out.wav", { "--bit-depth", "32", "--set", "release=1" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());

    // The release of one second still sounds half a second after the key goes up...
    EXPECT_GT (wav->peak (lastEventSeconds + 0.5, lastEventSeconds + 0.6), 1.0e-3f);

    // ...and the file ends once a whole block is below -90 dBFS, well before the ten-second limit.
    const auto silence = juce::Decibels::decibelsToGain (-90.0f);
    // The last 512 samples must be quiet while the part before them is not, which shows that the
    // render stopped because the sound faded. -90 dB is a gain of about 0.00003.
    const auto lastBlock = wav->getNumSamples() - 512;
    EXPECT_LT (wav->audio.getMagnitude (lastBlock, 512), silence);
    EXPECT_GT (wav->audio.getMagnitude (0, lastBlock), silence);
    // The limit would be 10.75 s, or 516000 samples at 48000 Hz.
    EXPECT_LT (wav->getNumSamples(), juce::roundToInt ((lastEventSeconds + 10.0) * wav->sampleRate));
}

TEST_F (RenderFormat, ANoteThatNeverEndsStopsTenSecondsAfterTheLastEvent)
{
    // Without a length the note gets no release, so its start at 0.25 s is the last event and the
    // file ends at 10.25 s.
    rendertest::writeMidiFile (file ("held.mid"), { { noteStart, std::nullopt, 48 } });

    const auto run = runRenderer ({ "--set", "length=endlos", path ("held.mid"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->getNumSamples(), juce::roundToInt ((noteStart + 10.0) * wav->sampleRate));
    // Still sounding in the last tenth of a second: the limit ended the render, not silence.
    EXPECT_GT (wav->peak (noteStart + 9.9, noteStart + 10.0), 0.01f);
}

// With a tail of 0 the file has 36000 samples at 48000 Hz. The release falls on sample 36000, just
// past the end, so the cut comes while the note is still held.
TEST_F (RenderFormat, AFixedTailCutsTheSoundOffThatLongAfterTheLastEvent)
{
    const auto run = render ("out.wav", { "--tail", "0" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->getNumSamples(), juce::roundToInt (lastEventSeconds * wav->sampleRate));
}

//==============================================================================
TEST_F (RenderFormat, PlaysTheEventsOfEveryTrack)
{
    // Two tracks with one note each; the later note comes from the second track alone.
    juce::MidiMessageSequence first, second;
    // Times are in ticks, 960 to a quarter note of 0.5 s: 480 is 0.25 s, 1920 is 1 s and 2880 is
    // 1.5 s.
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    first.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    second.addEvent (juce::MidiMessage::noteOn (2, 72, (juce::uint8) 100), 1920.0);
    second.addEvent (juce::MidiMessage::noteOff (2, 72), 2880.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (first);
    midi.addTrack (second);

    {
        // The inner block closes the stream, so the file is complete before the renderer opens it.
        juce::FileOutputStream stream (file ("tracks.mid"));
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (midi.writeTo (stream, 1));
    }

    const auto run = runRenderer ({ "--tail", "0.5", path ("tracks.mid"), path ("out.wav") });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());

    // Without a tempo the file plays at 120 beats per minute: the second note from 1.0 s to 1.5 s.
    EXPECT_EQ (wav->getNumSamples(), juce::roundToInt (2.0 * wav->sampleRate));
    EXPECT_GT (wav->peak (1.1, 1.4), 0.05f);
    // Compares with the gap before the second note, so that the first one, released at 0.25 s and
    // ringing on, cannot pass for it.
    EXPECT_GT (wav->peak (1.1, 1.4), 10.0f * wav->peak (0.8, 0.95));
}
} // namespace
