/*
 * Runs the renderer with values given by --set or by a saved state file, then checks what the
 * parameter listing reports or whether the rendered audio changes. The listing tests compare the
 * lines with those of a run on defaults, or with fixed texts. The audio tests share a fixture that
 * writes a state file and a short chord into a scratch directory, and render that chord under
 * different options. Comparing audio this way relies on two runs with equal settings giving equal
 * output.
 */
#include "tests/tools/render/RenderTestSupport.h"

#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

namespace
{
using rendertest::listParameters;
using rendertest::runRenderer;

/** True when the line's last column, the current value, reads as given. */
bool showsCurrent (const juce::String& line, const juce::String& current)
{
    // The two spaces anchor the match at the start of the column: without them "0.5 (500 ms)"
    // would also match a line ending in "10.5 (500 ms)".
    return line.endsWith ("  " + current);
}

//==============================================================================
struct SettingCase
{
    // Handed over as one argument after --set, so a value with a space in it, as in "pressure=80
    // %", stays in one piece.
    const char* setting;
    const char* parameterId;
    const char* current; // plain value, then the parameter's own text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SettingCase; without it a failing case is described by its raw bytes.
void PrintTo (const SettingCase& c, std::ostream* os)
{
    *os << "--set " << c.setting;
}

class RenderSetting : public ::testing::TestWithParam<SettingCase>
{
};

// Walks the whole listing, so a setting that spills over into a second parameter fails on that
// parameter's line.
TEST_P (RenderSetting, ChangesThatParameterAndNoOther)
{
    const auto& setting = GetParam();
    const auto defaults = listParameters ({});
    const auto changed = listParameters ({ "--set", setting.setting });

    // Stops here on a wrong count, before the lines are compared by ID. The number has to follow
    // when a parameter is added or removed.
    ASSERT_EQ (defaults.size(), 12u);
    ASSERT_EQ (changed.size(), 12u);

    for (const auto& [id, line] : changed)
    {
        if (id == setting.parameterId)
            EXPECT_TRUE (showsCurrent (line, setting.current)) << line;
        else
            EXPECT_EQ (line, defaults.at (id));
    }
}

// Each case pairs an input with the listing's two readings of it: "length=500 ms" is stored as
// 0.5, "length=endlos" as 8. Lower-case names and a percent sign without its space are accepted
// too, and "throat=0.5" shows that a plain number between the named positions is kept while its
// text reads "Weit".
INSTANTIATE_TEST_SUITE_P (
    TextsAndPlainValues, RenderSetting,
    ::testing::Values (
        SettingCase{ "type=Knurrer", "type", "1 (Knurrer)" }, SettingCase{ "type=hickser", "type", "3 (Hickser)" },
        SettingCase{ "type=2", "type", "2 (Blubberer)" }, SettingCase{ "mode=Einmalig", "mode", "1 (Einmalig)" },
        SettingCase{ "pressure=80 %", "pressure", "0.8 (80 %)" },
        SettingCase{ "pressure=0.25", "pressure", "0.25 (25 %)" }, SettingCase{ "length=4", "length", "4 (4.0 s)" },
        SettingCase{ "length=500 ms", "length", "0.5 (500 ms)" },
        SettingCase{ "length=endlos", "length", "8 (endlos)" }, SettingCase{ "roughness=0", "roughness", "0 (0 %)" },
        SettingCase{ "fizz=100%", "fizz", "1 (100 %)" }, SettingCase{ "vowel=A", "vowel", "0.75 (A)" },
        SettingCase{ "vowel=U", "vowel", "0 (U)" }, SettingCase{ "opening=0.9", "opening", "0.9 (90 %)" },
        SettingCase{ "throat=Eng", "throat", "-1 (Eng)" }, SettingCase{ "throat=0.5", "throat", "0.5 (Weit)" },
        SettingCase{ "release=1.50 s", "release", "1.5 (1.50 s)" },
        SettingCase{ "release=0.05", "release", "0.05 (50 ms)" }, SettingCase{ "cellar=0", "cellar", "0 (0 %)" },
        SettingCase{ "gain=-6 dB", "gain", "-6 (-6.0 dB)" }, SettingCase{ "gain=6", "gain", "6 (6.0 dB)" }));

//==============================================================================
/** A saved state as the standalone application writes it, made by the processor itself. */
juce::MemoryBlock savedState (const std::map<juce::String, float>& plainValues)
{
    processor::SchluerforgelProcessor processor;

    for (const auto& [id, value] : plainValues)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // An ASSERT would not compile in a function that returns a value, hence the EXPECT here
        // and the separate null check before the parameter is used.
        EXPECT_NE (parameter, nullptr) << id;

        // The map holds plain values such as -6 for the gain, but the host interface takes 0 to 1,
        // so each is converted by its parameter's own range.
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class RenderState : public rendertest::ScratchDirectoryTest
{
protected:
    void SetUp() override
    {
        rendertest::ScratchDirectoryTest::SetUp();
        // Pressure is left alone on purpose: its default of 0.6 can then be told apart from the
        // three values set here.
        const auto block = savedState ({ { "type", 3.0f }, { "length", 1.5f }, { "gain", -6.0f } });
        ASSERT_TRUE (file ("hickser.state").replaceWithData (block.getData(), block.getSize()));
        // Keys 48 and 55 start together at 0.1 and last until 0.9; key 64 joins at 0.5, so the
        // voices overlap.
        rendertest::writeMidiFile (file ("chord.mid"), { { 0.1, 0.8, 48 }, { 0.1, 0.8, 55 }, { 0.5, 0.6, 64 } });
    }

    std::optional<rendertest::WavContents> render (const juce::String& outputName, const juce::StringArray& options)
    {
        auto arguments = options;
        // Tune, bit depth and tail are the same for each render, which leaves the options as the
        // only cause of a difference.
        arguments.addArray ({ "--bit-depth", "32", "--tail", "1", path ("chord.mid"), path (outputName) });
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return rendertest::readWavFile (file (outputName));
    }
};

TEST_F (RenderState, AppliesTheSavedValues)
{
    const auto lines = listParameters ({ "--state", path ("hickser.state") });

    EXPECT_TRUE (showsCurrent (lines.at ("type"), "3 (Hickser)")) << lines.at ("type");
    EXPECT_TRUE (showsCurrent (lines.at ("length"), "1.5 (1.5 s)")) << lines.at ("length");
    EXPECT_TRUE (showsCurrent (lines.at ("gain"), "-6 (-6.0 dB)")) << lines.at ("gain");
    EXPECT_TRUE (showsCurrent (lines.at ("pressure"), "0.6 (60 %)")) << lines.at ("pressure");
}

TEST_F (RenderState, SettingsOnTheCommandLineOverrideTheSavedOnes)
{
    // The setting comes before the state file on purpose: it has to win whatever the order of the
    // arguments, with length 4 replacing the saved 1.5.
    const auto lines = listParameters ({ "--set", "length=4", "--state", path ("hickser.state") });

    EXPECT_TRUE (showsCurrent (lines.at ("length"), "4 (4.0 s)")) << lines.at ("length");
    EXPECT_TRUE (showsCurrent (lines.at ("type"), "3 (Hickser)")) << lines.at ("type");
}

TEST_F (RenderState, AcceptsTheRootTagInAnyLetterCase)
{
    // Built by hand because a state saved by the processor would carry the processor's own
    // spelling of the tag.
    juce::XmlElement root ("schluerforgel");
    auto* type = root.createNewChildElement ("PARAM");
    type->setAttribute ("id", "type");
    type->setAttribute ("value", 2.0);

    const auto block = processor::StateBlock::write (root);
    ASSERT_TRUE (file ("lower.state").replaceWithData (block.getData(), block.getSize()));

    const auto lines = listParameters ({ "--state", path ("lower.state") });
    EXPECT_TRUE (showsCurrent (lines.at ("type"), "2 (Blubberer)")) << lines.at ("type");
}

TEST_F (RenderState, SoundsLikeTheSameSettingsGivenOneByOne)
{
    const auto fromState = render ("state.wav", { "--state", path ("hickser.state") });
    const auto fromSettings =
        render ("set.wav", { "--set", "type=Hickser", "--set", "length=1.5 s", "--set", "gain=-6" });
    const auto plain = render ("plain.wav", {});

    ASSERT_TRUE (fromState.has_value());
    ASSERT_TRUE (fromSettings.has_value());
    ASSERT_TRUE (plain.has_value());

    // Two silent renders would also be equal, so the comparison below means something only once
    // there is sound.
    EXPECT_GT (fromState->peak (0.0, 1.0), 0.01f);
    EXPECT_TRUE (fromState->sameAudioAs (*fromSettings));
    // Rules out that the state and the settings were both ignored, which would make the first two
    // renders equal as well.
    EXPECT_FALSE (fromState->sameAudioAs (*plain));
}

//==============================================================================
class RenderAudibleSetting
    : public RenderState
    , public ::testing::WithParamInterface<const char*>
{
};

TEST_P (RenderAudibleSetting, ChangesTheSound)
{
    const auto changed = render ("changed.wav", { "--set", GetParam() });
    const auto plain = render ("plain.wav", {});

    ASSERT_TRUE (changed.has_value());
    ASSERT_TRUE (plain.has_value());
    EXPECT_FALSE (changed->sameAudioAs (*plain));
}

// One case for each of the twelve parameters. Each value has to differ from the default, or both
// renders would be the same and the case would fail.
INSTANTIATE_TEST_SUITE_P (EveryParameter, RenderAudibleSetting,
                          ::testing::Values ("type=Knurrer", "mode=Einmalig", "pressure=90 %", "length=300 ms",
                                             "roughness=0.8", "fizz=0", "vowel=U", "opening=1", "throat=Weit",
                                             "release=1 s", "cellar=80 %", "gain=-12 dB"));
} // namespace
