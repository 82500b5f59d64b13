// The renderer tunes the keys by a Scala scale and a keyboard mapping given on its command line.
#include "tests/support/PitchEstimate.h"
#include "tests/tools/render/RenderTestSupport.h"

#include <cmath>
#include <string>

namespace
{
using rendertest::runRenderer;

constexpr int failure = 1;

juce::String shipped (const char* fileName)
{
    return juce::File (SCHLUERFORGEL_TUNINGS).getChildFile (fileName).getFullPathName();
}

class RenderTuning : public rendertest::ScratchDirectoryTest
{
protected:
    /** The pitch of a key held alone, at roughness 0, rendered with the given tuning options. */
    std::optional<double> pitchOf (int key, const juce::StringArray& tuningOptions)
    {
        const auto midi = file ("note.mid");
        const auto output = file ("note.wav");
        rendertest::writeMidiFile (midi, { { 0.25, 1.5, key } });

        auto arguments = tuningOptions;
        arguments.addArray (
            { "--set", "roughness=0", "--set", "cellar=0", midi.getFullPathName(), output.getFullPathName() });
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        const auto wav = rendertest::readWavFile (output);
        if (! wav.has_value())
            return {};
        return pitchestimate::estimateFundamental (wav->mono (0.75, 1.55), wav->sampleRate);
    }
};

TEST_F (RenderTuning, AKeySoundsWhereTheScaleAndTheMappingPutIt)
{
    // 19 equal steps with a comment of 2048 accented letters in Latin-1: 2050 bytes in the file,
    // twice as many as the UTF-8 the saved state keeps of it.
    juce::MemoryBlock latin1Scale;
    const std::string comment = "! " + std::string (2048, '\xE9') + "\n";
    ASSERT_TRUE (juce::File (shipped ("19-edo.scl")).loadFileAsData (latin1Scale));
    latin1Scale.insert (comment.data(), comment.size(), 0);
    ASSERT_TRUE (file ("latin1.scl").replaceWithData (latin1Scale.getData(), latin1Scale.getSize()));

    const struct
    {
        const char* description;
        juce::StringArray options;
        int key;
        double hz;
    } cases[] = {
        // Nine steps of 19 above middle C.
        { "19 equal steps", { "--scl", shipped ("19-edo.scl") }, 69, 261.6255653 * std::pow (2.0, 9.0 / 19.0) },
        // The pure major third above C, with A4 at 440 Hz: C4 = 440 * 3/5, E4 = C4 * 5/4.
        { "5-limit just, A4 = 440 Hz",
          { "--scl", shipped ("just-5-limit.scl"), "--kbm", shipped ("a440.kbm") },
          64,
          440.0 * 3.0 / 5.0 * 5.0 / 4.0 },
        { "the mapping alone: equal temperament from A4 = 440 Hz", { "--kbm", shipped ("a440.kbm") }, 64, 329.6275569 },
        { "19 equal steps, a long Latin-1 comment",
          { "--scl", path ("latin1.scl") },
          69,
          261.6255653 * std::pow (2.0, 9.0 / 19.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto estimate = pitchOf (c.key, c.options);
        ASSERT_TRUE (estimate.has_value());
        EXPECT_NEAR (pitchestimate::centsBetween (*estimate, c.hz), 0.0, 2.0) << *estimate << " Hz";
    }
}

TEST_F (RenderTuning, AFileThatIsNoTuningIsRefusedWithItsLine)
{
    const auto bad = file ("bad.scl");
    ASSERT_TRUE (bad.replaceWithText ("! kaputt\nkaputt\n2\n3/2\n0/1\n"));
    rendertest::writeMidiFile (file ("note.mid"), { { 0.0, 0.5, 60 } });

    const struct
    {
        juce::StringArray options;
        const char* says;
    } cases[] = {
        { { "--scl", bad.getFullPathName() }, "Zeile 5" },
        { { "--scl", file ("missing.scl").getFullPathName() }, "gibt es nicht" },
        { { "--kbm", shipped ("19-edo.scl") }, "Zeile" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        auto arguments = c.options;
        arguments.addArray ({ path ("note.mid"), path ("out.wav") });
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, failure) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (c.says))) << run.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}
} // namespace
