// The factory sounds from the command line: listed by --list-sounds, chosen by --sound, and the
// state files the build writes for them, which the standalone application loads and the
// renderer takes with --state.
#include "tests/support/ScratchFolder.h"
#include "tests/tools/render/RenderTestSupport.h"

#include "instrument/FactorySounds.h"
#include "processor/OwnSounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using rendertest::runRenderer;

// The exit code the renderer is expected to give when it refuses a sound name.
constexpr int badCommandLine = 2;

// Counts from program 0, unlike the state files and the tests of single sounds, which start at 1.
// The order is that of the program numbers, so comparing with this list checks the order too.
juce::StringArray programNames()
{
    juce::StringArray names;
    for (int program = 0; program < schluerf::FactorySounds::getNumPrograms(); ++program)
        names.add (processor::SoundLibrary::getProgramName (program));
    return names;
}

// The program's name goes into the file name unchanged, umlauts and spaces included, so renaming a
// sound also renames the file expected here.
juce::File soundFileOf (int program)
{
    return juce::File (SCHLUERFORGEL_SOUNDS_DIR)
        .getChildFile (processor::SoundLibrary::getProgramName (program) + ".state");
}

// Looks at each sample of each channel and gives up at the first NaN or infinity. A recording
// without samples passes, so it takes the peak check beside it to show that there is sound.
bool allFinite (const rendertest::WavContents& wav)
{
    for (int channel = 0; channel < wav.audio.getNumChannels(); ++channel)
        for (int i = 0; i < wav.getNumSamples(); ++i)
            if (! std::isfinite (wav.audio.getSample (channel, i)))
                return false;
    return true;
}

/** The current text of every parameter in the lines of --list-params, by parameter ID. */
std::map<juce::String, juce::String> currentTexts (const juce::StringArray& options)
{
    std::map<juce::String, juce::String> texts;
    // Takes what stands in the last pair of parentheses: a line ending in "-6 (-6.0 dB)" gives
    // "-6.0 dB". Lines that don't end in a parenthesis are left out, so a missing ID means that no
    // text was found.
    for (const auto& [id, line] : rendertest::listParameters (options))
        if (line.endsWithChar (')'))
            texts[id] = line.fromLastOccurrenceOf ("(", false, false).dropLastCharacters (1);
    return texts;
}

//==============================================================================
TEST (RenderSounds, ListsEveryProgramByNameInTheHostsOrder)
{
    const auto run = runRenderer ({ "--list-sounds" });
    EXPECT_EQ (run.exitCode, 0) << run.output;

    // Without the trim, the newline at the end of the output would count as one more, empty line
    // and the lists would differ.
    auto lines = juce::StringArray::fromLines (run.output.trimEnd());
    EXPECT_EQ (lines, programNames());
}

TEST (RenderSounds, AnUnknownNameIsRefusedWithTheNamesThereAre)
{
    // With --list-params the run needs no MIDI or WAV file, so the unknown name is the only thing
    // left to refuse.
    const auto run = runRenderer ({ "--sound", "Wasserfall", "--list-params" });
    EXPECT_EQ (run.exitCode, badCommandLine) << run.output;
    EXPECT_TRUE (run.output.contains ("unknown sound 'Wasserfall'")) << run.output;

    for (const auto& name : programNames())
        EXPECT_TRUE (run.output.contains (name)) << name << " is not among the names offered:\n" << run.output;
}

TEST (RenderSounds, TheBuildWritesOneStateFilePerSoundAndNoOther)
{
    juce::StringArray expected;
    // Program 0 has no state file; a file written for it would show up as one too many.
    for (int program = 1; program < schluerf::FactorySounds::getNumPrograms(); ++program)
        expected.add (soundFileOf (program).getFileName());
    expected.sort (false);

    juce::StringArray written;
    for (const auto& file : juce::File (SCHLUERFORGEL_SOUNDS_DIR).findChildFiles (juce::File::findFiles, false))
        written.add (file.getFileName());
    // The order in which a directory is read is not fixed, so both lists are sorted the same way
    // before they are compared.
    written.sort (false);

    EXPECT_EQ (written, expected);
}

//==============================================================================
/** One factory sound, by the number of its program. */
class RenderSound
    : public rendertest::ScratchDirectoryTest
    , public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        rendertest::ScratchDirectoryTest::SetUp();

        // A low chord, held, and a short high note: held and one-shot sounds, long and short ones
        // all sound different on it.
        rendertest::writeMidiFile (file ("tune.mid"), { { 0.0, 0.6, 48 }, { 0.0, 0.6, 55 }, { 0.8, 0.15, 72 } });
    }

    juce::String name() const { return processor::SoundLibrary::getProgramName (GetParam()); }

    std::optional<rendertest::WavContents> render (const juce::String& outputName, const juce::StringArray& options)
    {
        auto arguments = options;
        // Both sides of a comparison are rendered from the same tune with the same tail, so only
        // the chosen sound can make them differ.
        arguments.addArray ({ "--bit-depth", "32", "--tail", "1.5", path ("tune.mid"), path (outputName) });
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return rendertest::readWavFile (file (outputName));
    }
};

// GoogleTest allows only ASCII letters, digits and underscores in these names, which a sound's own
// name with a space or an umlaut would break. Program 3 becomes "Program3".
std::string nameOfProgram (const ::testing::TestParamInfo<int>& info)
{
    return "Program" + std::to_string (info.param);
}

TEST_P (RenderSound, SoundsAudiblyFiniteAndUnlikeTheStandard)
{
    const auto sound = render ("sound.wav", { "--sound", name() });
    const auto standard = render ("standard.wav", {});
    ASSERT_TRUE (sound.has_value());
    ASSERT_TRUE (standard.has_value());

    EXPECT_TRUE (allFinite (*sound));
    EXPECT_GT (sound->peak (0.0, 1.0), 0.01f);
    // Dividing samples by sample rate gives the length in seconds, so this covers the whole render
    // with its tail, while the check for audibility above looks at the first second only.
    EXPECT_LE (sound->peak (0.0, sound->getNumSamples() / sound->sampleRate), 1.0f);
    EXPECT_FALSE (sound->sameAudioAs (*standard));
}

TEST_P (RenderSound, SetsEveryParameterToTheSoundsValue)
{
    const auto texts = currentTexts ({ "--sound", name() });

    // Goes by the instrument's own list of parameters, so one that is added later is checked here
    // without a change to this test.
    for (const auto* parameter : schluerf::Parameters::all)
    {
        SCOPED_TRACE (parameter->id);
        ASSERT_EQ (texts.count (parameter->id), 1u);
        // Compares texts, not numbers: two values that are rounded to the same text count as equal
        // here. The test of the state files compares the numbers themselves.
        EXPECT_EQ (texts.at (parameter->id), juce::String (parameter->toText (
                                                 schluerf::FactorySounds::getProgramValue (GetParam(), *parameter))));
    }
}

TEST_P (RenderSound, IsFoundInAnyLetterCaseAndSettingsGoOnTop)
{
    // The umlauts are replaced separately so that the result doesn't depend on how toUpperCase
    // treats letters outside ASCII: "ü" becomes "Ü" either way.
    const auto shouted =
        name().toUpperCase().replaceCharacters (juce::String::fromUTF8 ("äöü"), juce::String::fromUTF8 ("ÄÖÜ"));
    // Starts from the sound under its proper spelling and changes the gain alone. Comparing the
    // whole maps then shows both that the shouted name finds the same sound and that the setting
    // touches nothing else.
    auto expected = currentTexts ({ "--sound", name() });
    expected["gain"] = schluerf::Parameters::gain.toText (-12.0f);

    EXPECT_EQ (currentTexts ({ "--sound", shouted, "--set", "gain=-12 dB" }), expected);
}

TEST_P (RenderSound, ItsStateFileLoadsThroughTheInstrumentsReaderAsTheSameSound)
{
    const auto stateFile = soundFileOf (GetParam());
    juce::MemoryBlock block;
    ASSERT_TRUE (stateFile.loadFileAsData (block)) << stateFile.getFullPathName();

    processor::SchluerforgelProcessor processor;
    // Read on its own first because setStateInformation returns nothing: a refused file would show
    // up there only as wrong values, here it comes with its reason.
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(),
                                                      processor.getValueTreeState().state.getType().toString());
    ASSERT_FALSE (reading.wasRefused()) << reading.reason;

    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // The tolerance is a hundred-thousandth of the parameter's range, 0.0001 for a range 10 wide,
    // which leaves room for float rounding on the way through the file.
    for (const auto* parameter : schluerf::Parameters::all)
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (parameter->id)->load(),
                     schluerf::FactorySounds::getProgramValue (GetParam(), *parameter),
                     1.0e-5f * (parameter->range.end - parameter->range.start))
            << parameter->id;

    // The values matched inside this process; now the renderer itself has to give the same audio
    // from the file as from the name.
    const auto fromFile = render ("file.wav", { "--state", stateFile.getFullPathName() });
    const auto fromName = render ("name.wav", { "--sound", name() });
    ASSERT_TRUE (fromFile.has_value());
    ASSERT_TRUE (fromName.has_value());
    EXPECT_TRUE (fromFile->sameAudioAs (*fromName));
}

// Range leaves out its end, so this runs from 1 to the last program. Program 0 can't take part:
// each sound has to differ from a render without options.
INSTANTIATE_TEST_SUITE_P (EverySound, RenderSound, ::testing::Range (1, schluerf::FactorySounds::getNumPrograms()),
                          nameOfProgram);
//==============================================================================
/** The musician's own sounds, in a sounds folder of this test's own. */
class OwnSoundRender : public rendertest::ScratchDirectoryTest
{
protected:
    void SetUp() override
    {
        rendertest::ScratchDirectoryTest::SetUp();
        // Comes after the base class's SetUp because the folder lies inside the scratch directory.
        // From here on both OwnSounds in this process and the renderer it starts work on the
        // sounds below this folder.
        dataHome.emplace (file ("data"));
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the data folder is given up before the scratch
        // directory around it.
        dataHome.reset();
        rendertest::ScratchDirectoryTest::TearDown();
    }

    /** Saves a sound of the musician's own that sets only the pressure. */
    void saveOwnSound (const juce::String& name, float pressure)
    {
        juce::XmlElement state (processor::SchluerforgelProcessor::stateType);
        auto* parameter = state.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", "pressure");
        parameter->setAttribute ("value", pressure);
        // A failed ASSERT leaves only this helper, not the test that called it, which then runs on
        // without the sound.
        ASSERT_TRUE (
            processor::OwnSounds (processor::SchluerforgelProcessor::stateType).write (name, state, false).wasOk());
    }

    // Optional so that it can begin in SetUp, when the scratch directory is there, and end in
    // TearDown instead of living as long as the fixture.
    std::optional<testsupport::ScopedDataHome> dataHome;
};

TEST_F (OwnSoundRender, FindsTheMusiciansOwnSoundsAfterTheFactorySoundsAndMarksThem)
{
    const auto mine = juce::String::fromUTF8 ("Mein Rülpser");
    saveOwnSound (mine, 0.5f);
    saveOwnSound ("Bierhalle", 0.1f); // named like a factory sound: the factory sound wins
    ASSERT_TRUE (file ("data/schluerforgel/sounds").getChildFile (mine + ".state").existsAsFile());

    const auto listed = runRenderer ({ "--list-sounds" });
    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    auto lines = juce::StringArray::fromLines (listed.output.trimEnd());
    EXPECT_TRUE (lines.contains (mine + juce::String::fromUTF8 (" (eigener Klang)"))) << listed.output;
    // Cuts off what follows the factory names, so the comparison below fails if an own sound
    // stands among them. The second argument is a count; it is larger than what is left, and JUCE
    // limits it to the end of the list.
    lines.removeRange (programNames().size(), lines.size());
    EXPECT_EQ (lines, programNames());

    EXPECT_EQ (currentTexts ({ "--sound", mine })["pressure"], "50 %");
    // Shows the factory sound's 85 %, not the 10 % saved above under the same name, and does so
    // for the name in lower case as well.
    EXPECT_EQ (currentTexts ({ "--sound", "bierhalle" })["pressure"], "85 %");

    const auto unknown = runRenderer ({ "--sound", "Dein Rülpser", "--list-params" });
    EXPECT_EQ (unknown.exitCode, badCommandLine) << unknown.output;
    EXPECT_TRUE (unknown.output.contains (mine)) << "the own sound is not among the names offered:\n" << unknown.output;
}

TEST_F (OwnSoundRender, ListedNamesStayOnTheirLineAsTheyReadAndAFactoryNameIsMarked)
{
    const struct
    {
        juce::String name; // of the file, without its suffix
        juce::String line; // as --list-sounds prints it
    } cases[] = {
        { juce::String::fromUTF8 ("Zwei\nZeilen"),
          juce::String::fromUTF8 ("Zwei\\u{000A}Zeilen (eigener Klang, unbrauchbar: Name nicht erlaubt)") },
        { juce::String::fromUTF8 ("abc\xe2\x80\xaexyz"), juce::String::fromUTF8 ("abc\\u{202E}xyz (eigener Klang)") },
        { "Standard",
          juce::String::fromUTF8 ("Standard (eigener Klang, von --sound nicht erreichbar: so heißt ein Werksklang)") },
    };

    const auto folder = file ("data/schluerforgel/sounds");
    // Saved once under a plain name, which also creates the folder, and then copied as a file.
    // Copying goes around OwnSounds::write, so a name that is not allowed can get into the folder
    // too.
    saveOwnSound ("Vorlage", 0.5f);
    for (const auto& c : cases)
        ASSERT_TRUE (folder.getChildFile ("Vorlage.state").copyFileTo (folder.getChildFile (c.name + ".state")));

    const auto listed = runRenderer ({ "--list-sounds" });
    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    const auto lines = juce::StringArray::fromLines (listed.output.trimEnd());
    for (const auto& c : cases)
        EXPECT_TRUE (lines.contains (c.line)) << c.line << "\n" << listed.output;
    // The three cases and "Vorlage" itself make four. A line feed printed as it is would split its
    // name over two lines and raise the count to five.
    EXPECT_EQ (lines.size(), programNames().size() + 4) << listed.output;
}
} // namespace
