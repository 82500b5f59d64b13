// The framework-free instrument (synth/) plays every sample as the plug-in's processor does: the
// example melody and a dense multi-track file through the offline renderer's path on one side and
// the framework-free path on the other, with the same end of the tail.

#include "tests/support/ScratchFolder.h"
#include "tests/synth/DenseMidi.h"
#include "tests/synth/ExpressionMidi.h"
#include "tests/synth/RenderPaths.h"
#include "tools/render/ExampleMelody.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double tolerance = 1.0e-5;

/** A folder of this test's own holding the two MIDI files, as the renderer reads them. */
class SynthEquivalence : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = testsupport::makeScratchFolder ("synth-equivalence");
        ASSERT_TRUE (folder.isDirectory());

        melody = folder.getChildFile ("melody.mid");
        const auto melodyBytes = render::ExampleMelody::write();
        ASSERT_TRUE (melody.replaceWithData (melodyBytes.getData(), melodyBytes.getSize()));

        dense = write (DenseMidi::create(), "dense.mid");
        mpe = write (ExpressionMidi::mpe(), "mpe.mid");
        mpeUnconfigured = write (ExpressionMidi::mpe (false), "mpe-unconfigured.mid");
        tuning = write (ExpressionMidi::tuningMessages(), "tuning.mid");
        untuned = write (ExpressionMidi::tuningMessages (false), "untuned.mid");
    }

    static juce::File write (const juce::MidiFile& midi, const char* name)
    {
        const auto file = folder.getChildFile (name);
        juce::MemoryOutputStream stream;
        EXPECT_TRUE (midi.writeTo (stream, 1)) << name;
        EXPECT_TRUE (file.replaceWithData (stream.getData(), stream.getDataSize())) << name;
        return file;
    }

    static void TearDownTestSuite() { folder.deleteRecursively(); }

    static void expectSame (const synthtest::StereoRender& plugin, const synthtest::StereoRender& framework,
                            const std::string& what)
    {
        const auto difference = synthtest::compare (plugin, framework);
        std::cout << what << ": " << plugin.size() << " samples, largest difference " << difference.largest
                  << " at sample " << difference.atSample << std::endl;
        EXPECT_GT (plugin.size(), 44100u) << what;
        EXPECT_EQ (plugin.size(), framework.size()) << what << ": both end on the same sample";
        EXPECT_LE (difference.largest, tolerance) << what << ", at sample " << difference.atSample;
    }

    static inline juce::File folder, melody, dense, mpe, mpeUnconfigured, tuning, untuned;
};

struct SoundCase
{
    const char* file; // "melody" or "dense"
    int program;      // 0: Standard, then the factory sounds
    int blockSize;
    int sampleRate = 48000;
};

class SynthEquivalenceBySound
    : public SynthEquivalence
    , public ::testing::WithParamInterface<SoundCase>
{
};

TEST_P (SynthEquivalenceBySound, EverySampleAsThePluginsRenderer)
{
    const auto& sound = GetParam();
    const auto& file = std::string (sound.file) == "melody" ? melody : dense;

    const auto plugin = synthtest::renderWithProcessor (file, sound.sampleRate, sound.blockSize,
                                                        [&] (processor::SchluerforgelProcessor& processor)
                                                        { processor.setCurrentProgram (sound.program); });
    const auto framework = synthtest::renderWithInstrument (file, sound.sampleRate, sound.blockSize,
                                                            synthtest::rowOfProgram (sound.program));

    expectSame (plugin, framework,
                std::string (sound.file) + ", program " + std::to_string (sound.program) + ", blocks of " +
                    std::to_string (sound.blockSize) + ", " + std::to_string (sound.sampleRate) + " Hz");

    // The dense file keeps every voice busy, so notes take over sounding ones.
    if (std::string (sound.file) == "dense")
        EXPECT_EQ (framework.mostVoices, schluerf::Synthesiser::numVoices);
}

// Standard; Maßkrug (one-shot); Kellerbrummen (endless, almost all cellar); Hicksorgel; Schluckauf;
// Cola-Zischer (Blubberer with fizz); Bäuerchen and Rülpstrompete at the other rates a browser may
// run at. Odd block sizes cut events and chunks at other places.
INSTANTIATE_TEST_SUITE_P (Sounds, SynthEquivalenceBySound,
                          ::testing::Values (SoundCase{ "melody", 0, 512 }, SoundCase{ "melody", 2, 512 },
                                             SoundCase{ "melody", 11, 256 }, SoundCase{ "dense", 0, 512 },
                                             SoundCase{ "dense", 10, 333 }, SoundCase{ "dense", 9, 128 },
                                             SoundCase{ "dense", 7, 1024 }, SoundCase{ "dense", 11, 97 },
                                             SoundCase{ "melody", 5, 128, 44100 }, SoundCase{ "dense", 0, 128, 44100 },
                                             SoundCase{ "dense", 4, 480, 96000 }),
                          [] (const ::testing::TestParamInfo<SoundCase>& info)
                          {
                              return std::string (info.param.file) + "_program" + std::to_string (info.param.program) +
                                     "_blocks" + std::to_string (info.param.blockSize) + "_" +
                                     std::to_string (info.param.sampleRate) + "Hz";
                          });

TEST_F (SynthEquivalence, KnobsTurnedWhileTheDenseFilePlays)
{
    // Every knob and both choices, some of them twice, while notes sound; the cellar and the gain
    // glide.
    const std::vector<synthtest::KnobChange> changes = {
        { 10, "type", 1.0f },    { 20, "pressure", 0.95f }, { 30, "cellar", 0.8f },  { 35, "gain", -9.0f },
        { 40, "length", 8.0f },  { 50, "roughness", 0.9f }, { 55, "fizz", 0.05f },   { 60, "vowel", 0.9f },
        { 65, "opening", 1.0f }, { 70, "throat", -0.7f },   { 75, "release", 1.5f }, { 80, "mode", 1.0f },
        { 90, "type", 2.0f },    { 100, "cellar", 0.0f },   { 110, "gain", 4.0f },   { 120, "type", 3.0f },
        { 130, "mode", 0.0f },   { 140, "release", 0.02f }, { 150, "length", 0.3f }, { 160, "cellar", 1.0f },
        { 170, "gain", -24.0f }, { 175, "gain", 6.0f },     { 180, "throat", 1.0f }, { 190, "vowel", 0.0f },
    };
    constexpr int blockSize = 480;
    constexpr int numBlocks = 1100; // 11 s

    const auto plugin = synthtest::renderWithProcessor (dense, blockSize, numBlocks, changes);
    const auto framework = synthtest::renderWithInstrument (dense, blockSize, numBlocks, changes);
    expectSame (plugin, framework, "dense, knobs turned");
}
struct ExpressionCase
{
    const char* name; // "mpe" or "tuning"
    int program;
    int blockSize;
};

class SynthEquivalenceByExpression
    : public SynthEquivalence
    , public ::testing::WithParamInterface<ExpressionCase>
{
};

TEST_P (SynthEquivalenceByExpression, EverySampleAsThePluginsRenderer)
{
    const auto& expression = GetParam();
    const bool isMpe = std::string (expression.name) == "mpe";
    const auto& file = isMpe ? mpe : tuning;
    const auto& without = isMpe ? mpeUnconfigured : untuned; // the same notes without zones or tuning messages
    const auto setUp = [&] (processor::SchluerforgelProcessor& processor)
    { processor.setCurrentProgram (expression.program); };

    const auto plugin = synthtest::renderWithProcessor (file, 48000.0, expression.blockSize, setUp);
    const auto framework = synthtest::renderWithInstrument (file, 48000.0, expression.blockSize,
                                                            synthtest::rowOfProgram (expression.program));
    expectSame (plugin, framework,
                std::string (expression.name) + ", program " + std::to_string (expression.program) + ", blocks of " +
                    std::to_string (expression.blockSize));

    // The zones and the tuning messages change what sounds: without them the same notes play
    // otherwise.
    const auto plain = synthtest::renderWithInstrument (without, 48000.0, expression.blockSize,
                                                        synthtest::rowOfProgram (expression.program));
    const auto change = synthtest::compare (framework, plain);
    EXPECT_TRUE (! change.sameLength || change.largest > 0.01)
        << expression.name << ": the messages made no difference";
}

// The MPE controller and the tuning messages with Standard and Hicksorgel, in blocks that cut
// the messages at other places.
INSTANTIATE_TEST_SUITE_P (Expression, SynthEquivalenceByExpression,
                          ::testing::Values (ExpressionCase{ "mpe", 0, 512 }, ExpressionCase{ "mpe", 7, 97 },
                                             ExpressionCase{ "tuning", 0, 512 }, ExpressionCase{ "tuning", 7, 97 }),
                          [] (const ::testing::TestParamInfo<ExpressionCase>& info)
                          {
                              return std::string (info.param.name) + "_program" + std::to_string (info.param.program) +
                                     "_blocks" + std::to_string (info.param.blockSize);
                          });
} // namespace
