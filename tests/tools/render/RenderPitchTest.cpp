/*
 * Checks that rendered notes sound at the pitch of their keys. The example tune and a series of
 * single notes go through the renderer, a stretch of the WAV file in which one key sounds alone is
 * given to a pitch estimator, and the result is compared in cents with equal temperament. The
 * stretches are fixed times, so they have to move along with the notes if the tune or the written
 * MIDI file changes.
 */
#include "tests/support/PitchEstimate.h"
#include "tests/tools/render/RenderTestSupport.h"

namespace
{
using rendertest::runRenderer;

/** Cents between what a stretch of the render sounds like and the key's equal-tempered pitch. */
std::optional<double> centsOffKey (const rendertest::WavContents& wav, double start, double end, int noteNumber)
{
    const auto samples = wav.mono (start, end);
    const auto estimate = pitchestimate::estimateFundamental (samples, wav.sampleRate);

    // No pitch found is reported as empty, since a 0 would read as perfectly in tune.
    if (! estimate.has_value())
        return {};

    return pitchestimate::centsBetween (*estimate, pitchestimate::noteToHz (noteNumber));
}

// A burp drifts a few cents around its key; the neighbouring key would be 100 cents away.
constexpr double toleranceCents = 15.0;

//==============================================================================
/** A stretch of the example tune in which one key sounds alone, after the note's onset has
        settled and before its release. */
struct SoloPassage
{
    const char* description;
    double start;
    double end;
    int noteNumber;
};

class ExampleMelodyRender : public rendertest::ScratchDirectoryTest
{
};

TEST_F (ExampleMelodyRender, SoundsAtTheKeysPitchesWhereANoteIsAlone)
{
    const auto output = file ("melody.wav");
    const auto run = runRenderer ({ SCHLUERFORGEL_EXAMPLE_MELODY, output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (output);
    ASSERT_TRUE (wav.has_value());

    // The tune lasts twelve seconds; the automatic tail lets the last note die away.
    EXPECT_GT (wav->getNumSamples(), juce::roundToInt (12.0 * wav->sampleRate));
    // Leaves the tail at most ten seconds after the twelve of the tune, so a render that fails to
    // end is caught.
    EXPECT_LT (wav->getNumSamples(), juce::roundToInt (22.0 * wav->sampleRate));

    const SoloPassage passages[] = {
        { "the opening C5", 0.15, 0.45, 72 },
        { "the low C1 after the high run", 7.3, 7.9, 24 },
        { "the closing C3 before its vibrato", 10.3, 10.9, 48 },
    };

    for (const auto& passage : passages)
    {
        // The passages share the same checks, so a failure message needs the description to tell
        // which one went wrong.
        SCOPED_TRACE (passage.description);
        const auto cents = centsOffKey (*wav, passage.start, passage.end, passage.noteNumber);
        ASSERT_TRUE (cents.has_value());
        EXPECT_NEAR (*cents, 0.0, toleranceCents);
    }
}

//==============================================================================
struct SingleNoteCase
{
    int noteNumber;
    const char* type;
};

// Lets GoogleTest name the key and the type when a case fails.
void PrintTo (const SingleNoteCase& c, std::ostream* os)
{
    *os << "note " << c.noteNumber << " as " << c.type;
}

class SingleNoteRender
    : public rendertest::ScratchDirectoryTest
    , public ::testing::WithParamInterface<SingleNoteCase>
{
};

TEST_P (SingleNoteRender, SoundsAtItsKeysPitch)
{
    const auto& param = GetParam();
    const auto midi = file ("note.mid");
    const auto output = file ("note.wav");
    // The note starts at 0.25 and lasts 1.5, so it is released at 1.75.
    rendertest::writeMidiFile (midi, { { 0.25, 1.5, param.noteNumber } });

    const auto run = runRenderer (
        { "--set", juce::String ("type=") + param.type, midi.getFullPathName(), output.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (output);
    ASSERT_TRUE (wav.has_value());

    // Begins half a second after the note's start and ends 0.2 before its release at 1.75, which
    // keeps the onset and the dying away out of the estimate.
    const auto cents = centsOffKey (*wav, 0.75, 1.55, param.noteNumber);
    ASSERT_TRUE (cents.has_value());
    EXPECT_NEAR (*cents, 0.0, toleranceCents);
}

// Spans six octaves, from key 24 to key 96, and uses each of the four types named here at least
// once.
INSTANTIATE_TEST_SUITE_P (AcrossTheKeyboard, SingleNoteRender,
                          ::testing::Values (SingleNoteCase{ 24, "Bierbass" }, SingleNoteCase{ 36, "Knurrer" },
                                             SingleNoteCase{ 45, "Bierbass" }, SingleNoteCase{ 57, "Blubberer" },
                                             SingleNoteCase{ 60, "Hickser" }, SingleNoteCase{ 69, "Bierbass" },
                                             SingleNoteCase{ 76, "Knurrer" }, SingleNoteCase{ 84, "Blubberer" },
                                             SingleNoteCase{ 96, "Bierbass" }));
} // namespace
