// Every saved state that once broke the instrument, handed to the renderer as a state file. The
// renderer reads state files through the processor's own checks, so it takes what the processor
// takes and refuses the rest with a message, and no such file can make it hang or write a half
// finished output.
#include "tests/renderer/RenderTestSupport.h"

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

/** Whether the processor takes the block, by the reader it restores its state with. */
bool processorTakes (const juce::MemoryBlock& block)
{
    SchluerforgelProcessor processor;
    return ! StateBlock::read (block.getData(), block.getSize(),
                               processor.getValueTreeState().state.getType().toString())
                 .wasRefused();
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
} // namespace
