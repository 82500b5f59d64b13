/*
 * Checks the shipped example melody in two ways. One test runs the generator tool into a scratch
 * directory and compares its output with the shipped file byte for byte, so a change to either
 * needs the other brought into step. The other parses the shipped file and measures its chords,
 * key range, longest note and length.
 */
#include "tests/tools/render/RenderTestSupport.h"

namespace
{
class ExampleMelodyFile : public rendertest::ScratchDirectoryTest
{
};

TEST_F (ExampleMelodyFile, GeneratorReproducesTheShippedFile)
{
    const auto generated = file ("melody.mid");
    const auto run = rendertest::runTool (SCHLUERFORGEL_MAKE_EXAMPLE_TOOL, { generated.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    juce::MemoryBlock shipped, made;
    ASSERT_TRUE (juce::File (SCHLUERFORGEL_EXAMPLE_MELODY).loadFileAsData (shipped));
    ASSERT_TRUE (generated.loadFileAsData (made));
    // Two empty files would compare equal.
    EXPECT_GT (made.getSize(), 0u);
    EXPECT_TRUE (made == shipped) << "examples/melody.mid differs from what schluerforgel-make-example writes";
}

TEST_F (ExampleMelodyFile, HoldsChordsAndNotesAcrossTheKeyboard)
{
    juce::FileInputStream stream (juce::File (SCHLUERFORGEL_EXAMPLE_MELODY));
    ASSERT_TRUE (stream.openedOk());

    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (stream));
    midi.convertTimestampTicksToSeconds();

    // Keyed by exact onset in seconds across the tracks, so notes form a chord only when their
    // timestamps are identical.
    std::map<double, int> notesStartingAt;
    int lowest = 127, highest = 0;
    double longest = 0.0, end = 0.0;

    for (int track = 0; track < midi.getNumTracks(); ++track)
    {
        const auto& sequence = *midi.getTrack (track);

        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& message = sequence.getEventPointer (i)->message;
            end = juce::jmax (end, message.getTimeStamp());

            if (! message.isNoteOn())
                continue;

            ++notesStartingAt[message.getTimeStamp()];
            lowest = juce::jmin (lowest, message.getNoteNumber());
            highest = juce::jmax (highest, message.getNoteNumber());
            // JUCE returns 0 for a note without a key-up; the difference is then not positive and
            // leaves the maximum alone.
            longest = juce::jmax (longest, sequence.getTimeOfMatchingKeyUp (i) - message.getTimeStamp());
        }
    }

    const auto chords = std::count_if (notesStartingAt.begin(), notesStartingAt.end(),
                                       [] (const auto& entry) { return entry.second >= 3; });

    EXPECT_GE (midi.getNumTracks(), 2);
    EXPECT_GE (chords, 2);
    EXPECT_LE (lowest, 36);
    EXPECT_GE (highest, 84);
    EXPECT_GE (longest, 1.5);
    EXPECT_GE (end, 8.0);
    EXPECT_LE (end, 16.0);
}
} // namespace
