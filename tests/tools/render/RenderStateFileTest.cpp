// Every saved state that once broke the instrument, handed to the renderer as a state file. The
// renderer reads state files through the processor's own checks, so it takes what the processor
// takes and refuses the rest with a message, and no such file can make it hang or write a half
// finished output.
#include "tests/tools/render/RenderTestSupport.h"

#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <cctype>
#include <string>
#include <vector>

namespace
{
constexpr int failure = 1;

// Far longer than a render of a short note takes, even on a busy machine; a run that takes this
// long is stuck.
constexpr int deadlineMilliseconds = 60000;

struct RecordedState
{
    juce::File file;
};

void PrintTo (const RecordedState& state, std::ostream* os)
{
    *os << state.file.getFileName();
}

std::vector<RecordedState> recordedStates()
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (SCHLUERFORGEL_STATE_REGRESSIONS), false, "*",
                                                            juce::File::findFiles))
        if (! entry.getFile().getFileName().startsWithChar ('.'))
            files.add (entry.getFile());

    files.sort();
    std::vector<RecordedState> states;
    for (const auto& file : files)
        states.push_back ({ file });
    return states;
}

/** Whether the processor takes the block: its checks of the block and of what it would save. */
bool processorTakes (const juce::MemoryBlock& block)
{
    processor::SchluerforgelProcessor processor;
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return processor.getLastStateReading().refusal == processor::StateBlock::Refusal::none;
}

class RenderRecordedState
    : public rendertest::ScratchDirectoryTest
    , public ::testing::WithParamInterface<RecordedState>
{
protected:
    void SetUp() override
    {
        rendertest::ScratchDirectoryTest::SetUp();
        rendertest::writeMidiFile (file ("tune.mid"), { { 0.0, 0.2, 60 } });
    }
};

TEST_P (RenderRecordedState, EndsWithARenderOrAClearRefusal)
{
    const auto& stateFile = GetParam().file;
    juce::MemoryBlock block;
    ASSERT_TRUE (stateFile.loadFileAsData (block));

    const auto run = rendertest::runRendererWithin (
        { "--tail", "0.2", "--state", stateFile.getFullPathName(), path ("tune.mid"), path ("out.wav") },
        deadlineMilliseconds);
    ASSERT_NE (run.exitCode, -1) << run.output;

    if (processorTakes (block))
    {
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (rendertest::readWavFile (file ("out.wav")).has_value());
    }
    else
    {
        EXPECT_EQ (run.exitCode, failure) << run.output;
        EXPECT_TRUE (run.output.contains ("error: " + stateFile.getFullPathName() +
                                          " is not a saved state of this instrument ("))
            << run.output;
        EXPECT_EQ (listFiles(), juce::StringArray ({ "tune.mid" })); // no output, no temporary file
    }
}

std::string testName (const ::testing::TestParamInfo<RecordedState>& info)
{
    auto name = info.param.file.getFileName().toStdString();
    for (auto& c : name)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (FuzzRegressions, RenderRecordedState, ::testing::ValuesIn (recordedStates()), testName);

class RenderRefusedState : public rendertest::ScratchDirectoryTest
{
};

// States whose blocks pass every check of the text, but which the processor refuses since what it
// would save of them it could not take back: the render stops with the reason, as for any other
// broken state, and writes nothing.
TEST_F (RenderRefusedState, AStateTheProcessorRefusesEndsTheRenderWithTheReason)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const auto repeated = [] (const std::string& part, std::size_t times)
    {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += part;
        return out;
    };
    const struct
    {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        { "a parameter's child on every element the limit allows",
          declaration + "<SCHLUERFORGEL>" +
              repeated ("<PARAM id=\"fizz\" value=\"0.25\"/>", processor::StateBlock::maxElements - 1) +
              "</SCHLUERFORGEL>",
          "more than 4096 elements" },
        { "a value of quotes that saving makes six times as long",
          declaration + "<SCHLUERFORGEL><PARAM id='" + std::string (3 * 1024 * 1024, '"') + "'/></SCHLUERFORGEL>",
          "larger than 16 MiB" },
    };

    rendertest::writeMidiFile (file ("tune.mid"), { { 0.0, 0.2, 60 } });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto block = processor::StateBlock::withText (juce::MemoryBlock (c.text.data(), c.text.size()));
        ASSERT_FALSE (processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL").wasRefused());
        ASSERT_TRUE (file ("refused.state").replaceWithData (block.getData(), block.getSize()));

        const auto run = rendertest::runRendererWithin (
            { "--state", path ("refused.state"), path ("tune.mid"), path ("out.wav") }, deadlineMilliseconds);
        EXPECT_EQ (run.exitCode, failure) << run.output;
        EXPECT_TRUE (run.output.contains (path ("refused.state") + " is not a saved state of this instrument ("))
            << run.output;
        EXPECT_TRUE (run.output.contains (c.reason)) << run.output;
        EXPECT_FALSE (file ("out.wav").exists());
    }
}
} // namespace
