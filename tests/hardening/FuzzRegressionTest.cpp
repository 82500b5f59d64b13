// Inputs on which the fuzzers once found the processor misbehaving, replayed through the same
// harness in the normal build. Each file in fuzz-regressions/state is a saved-state block, each in
// fuzz-regressions/midi a session in the layout of fuzzing::MidiInputWriter.
#include <gtest/gtest.h>

#include "fuzz/FuzzHarness.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
struct Recorded
{
    juce::String kind; // "state" or "midi"
    juce::File file;
};

std::ostream& operator<< (std::ostream& out, const Recorded& input)
{
    return out << input.kind << "/" << input.file.getFileName();
}

std::vector<Recorded> recordedInputs()
{
    std::vector<Recorded> inputs;
    const juce::File root (SCHLUERFORGEL_FUZZ_REGRESSIONS);
    for (const auto* kind : { "state", "midi" })
        for (const auto& entry :
             juce::RangedDirectoryIterator (root.getChildFile (kind), false, "*", juce::File::findFiles))
            if (! entry.getFile().getFileName().startsWithChar ('.'))
                inputs.push_back ({ kind, entry.getFile() });
    return inputs;
}

struct FuzzRegression : ::testing::TestWithParam<Recorded>
{
};

TEST_P (FuzzRegression, InputIsHandledCleanly)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (GetParam().file.loadFileAsData (bytes));
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());

    const auto report = GetParam().kind == "state" ? fuzzing::runStateInput (data, bytes.getSize())
                                                   : fuzzing::runMidiInput (data, bytes.getSize());

    EXPECT_GT (report.samplesRendered, 0);
    EXPECT_EQ (report.badSamples, 0) << "of " << report.samplesRendered;
    EXPECT_EQ (report.parametersOutOfRange, 0);
    EXPECT_EQ (report.parametersChangedByReload, 0);
}

std::string testName (const ::testing::TestParamInfo<Recorded>& info)
{
    auto name = (info.param.kind + "_" + info.param.file.getFileNameWithoutExtension()).toStdString();
    for (auto& c : name)
        if (! std::isalnum (static_cast<unsigned char> (c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (Recorded, FuzzRegression, ::testing::ValuesIn (recordedInputs()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST (FuzzRegression);
} // namespace
