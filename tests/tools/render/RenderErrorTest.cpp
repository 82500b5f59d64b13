/*
 * Runs the renderer as a separate tool with input it must refuse, and checks exit code, message
 * and that the directory is unchanged. A table of cases drives one parameterised test: the fixture
 * prepares good and faulty files, resolve() turns a case's words into real arguments, and
 * snapshot() before and after the run shows any file added, removed or altered. Two further tests
 * cover a file without notes, which is a warning and not an error, and the replacing of an
 * existing output.
 */
#include "tests/tools/render/RenderTestSupport.h"

#include "processor/StateBlock.h"

namespace
{
using rendertest::runRenderer;

// The command line was understood, but a file or a parameter value in it cannot be used.
constexpr int failure = 1;
// The command line itself is wrong: an unknown option or sound, a missing argument, or an option's
// number that is not allowed.
constexpr int badCommandLine = 2;

/** A bad command line; an argument "@name" stands for that file in the test's directory. */
struct BadInputCase
{
    const char* description;
    std::vector<const char*> arguments;
    // A UTF-8 fragment the output must contain; the full wording is left free.
    const char* message;
    int exitCode;
};

void PrintTo (const BadInputCase& c, std::ostream* os)
{
    *os << c.description;
}

class RenderBadInput
    : public rendertest::ScratchDirectoryTest
    , public ::testing::WithParamInterface<BadInputCase>
{
protected:
    void SetUp() override
    {
        // The override replaces the base's SetUp, so it has to be called here, before file() is
        // used.
        rendertest::ScratchDirectoryTest::SetUp();
        // One note: start and length in seconds, then the key.
        rendertest::writeMidiFile (file ("tune.mid"), { { 0.0, 0.5, 60 } });
        ASSERT_TRUE (file ("notes.txt").replaceWithText ("C D E F G A B c\n"));
        ASSERT_TRUE (file ("folder").createDirectory().wasOk());

        // The state files fail at successive layers: notes.txt is no state block, noise.state is a
        // block whose text is no XML, and other.state is valid XML under a foreign tag. good.state
        // has the right tag, so the cases using it fail for another reason.
        const auto noise = processor::StateBlock::withText (juce::String ("this is no XML at all"));
        ASSERT_TRUE (file ("noise.state").replaceWithData (noise.getData(), noise.getSize()));

        const auto other = processor::StateBlock::write (juce::XmlElement ("OTHERSYNTH"));
        ASSERT_TRUE (file ("other.state").replaceWithData (other.getData(), other.getSize()));

        const auto ours = processor::StateBlock::write (juce::XmlElement ("SCHLUERFORGEL"));
        ASSERT_TRUE (file ("good.state").replaceWithData (ours.getData(), ours.getSize()));
    }

    // The table of cases exists before any test has its directory, so paths are filled in here:
    // "@tune.mid" becomes the full path of tune.mid, while "--set" passes unchanged.
    // "@missing/out.wav" points into a folder that SetUp does not create.
    juce::StringArray resolve (const std::vector<const char*>& arguments) const
    {
        juce::StringArray resolved;

        for (const auto* argument : arguments)
        {
            const auto text = juce::String::fromUTF8 (argument);
            resolved.add (text.startsWith ("@") ? path (text.substring (1)) : text);
        }

        return resolved;
    }

    /** Names and contents of everything in the directory (the files here are small). */
    juce::StringArray snapshot() const
    {
        juce::StringArray entries;

        for (const auto& name : listFiles())
        {
            const auto child = file (name);
            juce::MemoryBlock contents;
            child.loadFileAsData (contents);
            // Base64 lets binary contents be compared as text, so an input overwritten with the
            // same number of bytes still shows. A directory is entered by name with a slash,
            // without what it holds.
            entries.add (child.isDirectory() ? name + "/" : name + " " + contents.toBase64Encoding());
        }

        return entries;
    }
};

TEST_P (RenderBadInput, FailsWithAMessageAndWritesNothing)
{
    const auto& badInput = GetParam();
    // Taken after SetUp and before the run, so it holds the inputs alone. It matters most where
    // the output path is itself an input, which must come through unharmed.
    const auto before = snapshot();

    const auto run = runRenderer (resolve (badInput.arguments));

    EXPECT_EQ (run.exitCode, badInput.exitCode) << run.output;
    EXPECT_TRUE (run.output.contains ("error: ")) << run.output;
    EXPECT_TRUE (run.output.contains (juce::String::fromUTF8 (badInput.message))) << run.output;

    // No output, no temporary file left behind, and every input as it was.
    EXPECT_EQ (snapshot(), before);
}

// A parameter value that is unknown or out of range ends with 1, but "--set length" without a
// value ends with 2, because it is no ID=VALUE pair. Numbers out of range for options such as
// --block-size also end with 2. Choices can be given by index, hence "type=4" is reported as
// outside the range and not as an unknown name. To add a case, use the files of SetUp or extend
// it.
INSTANTIATE_TEST_SUITE_P (
    Cases, RenderBadInput,
    ::testing::Values (
        BadInputCase{ "missing MIDI file", { "@absent.mid", "@out.wav" }, "cannot find the MIDI file", failure },
        BadInputCase{ "MIDI path is a directory", { "@folder", "@out.wav" }, "cannot read the MIDI file", failure },
        BadInputCase{ "file that is not MIDI", { "@notes.txt", "@out.wav" }, "is not a standard MIDI file", failure },
        BadInputCase{ "unknown parameter",
                      { "--set", "wobble=1", "@tune.mid", "@out.wav" },
                      "unknown parameter 'wobble'",
                      failure },
        BadInputCase{ "unknown choice",
                      { "--set", "type=R\xc3\xbclpser", "@tune.mid", "@out.wav" },
                      "is not a value of type",
                      failure },
        BadInputCase{
            "unknown word", { "--set", "vowel=X", "@tune.mid", "@out.wav" }, "is not a value of vowel", failure },
        BadInputCase{ "unit of another parameter",
                      { "--set", "gain=50 %", "@tune.mid", "@out.wav" },
                      "is not a value of gain",
                      failure },
        BadInputCase{
            "value above the range", { "--set", "length=9", "@tune.mid", "@out.wav" }, "outside the range", failure },
        BadInputCase{ "value below the range",
                      { "--set", "gain=-30 dB", "@tune.mid", "@out.wav" },
                      "outside the range",
                      failure },
        BadInputCase{ "choice index beyond the list",
                      { "--set", "type=4", "@tune.mid", "@out.wav" },
                      "outside the range",
                      failure },
        BadInputCase{
            "setting without a value", { "--set", "length", "@tune.mid", "@out.wav" }, "ID=VALUE", badCommandLine },
        BadInputCase{ "output directory missing", { "@tune.mid", "@missing/out.wav" }, "does not exist", failure },
        BadInputCase{ "output is a directory", { "@tune.mid", "@folder" }, "it is a directory", failure },
        BadInputCase{ "output is the MIDI file", { "@tune.mid", "@tune.mid" }, "is the input MIDI file", failure },
        BadInputCase{ "output is the state file",
                      { "--state", "@good.state", "@tune.mid", "@good.state" },
                      "is the state file",
                      failure },
        BadInputCase{ "state file missing",
                      { "--state", "@absent.state", "@tune.mid", "@out.wav" },
                      "cannot find the state file",
                      failure },
        BadInputCase{ "state file that is no state block",
                      { "--state", "@notes.txt", "@tune.mid", "@out.wav" },
                      "is not a saved state",
                      failure },
        BadInputCase{ "state block that holds no XML",
                      { "--state", "@noise.state", "@tune.mid", "@out.wav" },
                      "is not a saved state",
                      failure },
        BadInputCase{ "state of another plug-in",
                      { "--state", "@other.state", "@tune.mid", "@out.wav" },
                      "is not a saved state",
                      failure },
        BadInputCase{ "unknown sound",
                      { "--sound", "Wasserfall", "@tune.mid", "@out.wav" },
                      "unknown sound 'Wasserfall'; the sounds are: Standard, ",
                      badCommandLine },
        BadInputCase{ "sound and state file",
                      { "--sound", "Standard", "--state", "@good.state", "@tune.mid", "@out.wav" },
                      "give one of them",
                      badCommandLine },
        BadInputCase{ "bit depth", { "--bit-depth", "20", "@tune.mid", "@out.wav" }, "bit depth", badCommandLine },
        BadInputCase{ "sample rate", { "--sample-rate", "0", "@tune.mid", "@out.wav" }, "sample rate", badCommandLine },
        BadInputCase{ "block size", { "--block-size", "0", "@tune.mid", "@out.wav" }, "block size", badCommandLine },
        BadInputCase{ "negative tail", { "--tail", "-1", "@tune.mid", "@out.wav" }, "tail", badCommandLine },
        BadInputCase{ "unknown option", { "--louder", "@tune.mid", "@out.wav" }, "unknown option", badCommandLine },
        BadInputCase{ "output missing", { "@tune.mid" }, "missing the output", badCommandLine }));

//==============================================================================
class RenderOutputFile : public rendertest::ScratchDirectoryTest
{
};

// With no events to play, the length is the tail alone: 1.5 s, or 72000 samples at 48000 Hz. The
// run still counts as a success.
TEST_F (RenderOutputFile, AFileWithoutNotesGivesAWarningAndTheTailAsSilence)
{
    rendertest::writeMidiFile (file ("empty.mid"), {});

    const auto run = runRenderer ({ "--tail", "1.5", path ("empty.mid"), path ("out.wav") });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: ")) << run.output;
    EXPECT_TRUE (run.output.contains ("contains no notes")) << run.output;

    const auto wav = rendertest::readWavFile (file ("out.wav"));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->getNumSamples(), juce::roundToInt (1.5 * wav->sampleRate));
    // -1 means that no sample in the file sounds.
    EXPECT_EQ (wav->firstSoundingSample(), -1);
}

// The order matters: the failed render comes first and must leave the old content alone, then the
// successful one replaces it.
TEST_F (RenderOutputFile, AnExistingOutputIsReplacedOnlyByASuccessfulRender)
{
    rendertest::writeMidiFile (file ("tune.mid"), { { 0.0, 0.5, 60 } });
    ASSERT_TRUE (file ("out.wav").replaceWithText ("an older render"));

    // Out of range, as length=9 already is, so this render fails although its paths are good.
    const auto failed = runRenderer ({ "--set", "length=99", path ("tune.mid"), path ("out.wav") });
    EXPECT_EQ (failed.exitCode, failure) << failed.output;
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "an older render");

    const auto succeeded = runRenderer ({ path ("tune.mid"), path ("out.wav") });
    EXPECT_EQ (succeeded.exitCode, 0) << succeeded.output;
    // The old content was plain text, so a readable WAV file proves that it was replaced.
    EXPECT_TRUE (rendertest::readWavFile (file ("out.wav")).has_value());
    // The exact list also rules out a temporary file left by either run.
    EXPECT_EQ (listFiles(), juce::StringArray ({ "out.wav", "tune.mid" }));
}
} // namespace
