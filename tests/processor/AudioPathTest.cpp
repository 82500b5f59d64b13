#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/SchluerforgelProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

juce::MidiBuffer notesOn (std::initializer_list<int> notes, int channel = 1)
{
    juce::MidiBuffer midi;
    for (const int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.9f), 0);
    return midi;
}

void setPlain (SchluerforgelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** The voices and the cellar as the processor should run them, without the output stage:
        what goes into the gain and the soft clip. It takes the settings the processor made
        from its parameters, since a different rounding of a knob value can tip a random
        decision (a bubble born or not) and change the noise from there on. */
struct ReferenceChain
{
    ReferenceChain (const schluerf::VoiceSettings& voiceSettings, float cellar)
        : settings (voiceSettings)
    {
        for (int i = 0; i < SchluerforgelProcessor::numVoices; ++i)
            synth.addVoice (new BurpSynthVoice (settings));
        synth.addSound (new BurpSound());
        synth.setNoteStealingEnabled (true);
        synth.setCurrentPlaybackSampleRate (sampleRate);

        reverb.setSampleRate (sampleRate);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.62f;
        parameters.damping = 0.6f;
        parameters.wetLevel = 0.6f * cellar;
        parameters.dryLevel = 1.0f - 0.35f * cellar;
        parameters.width = 0.85f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
    }

    juce::AudioBuffer<float> render (const juce::MidiBuffer& midi, int numSamples = blockSize)
    {
        juce::ScopedNoDenormals noDenormals; // as in the audio callback
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, numSamples);
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
        return buffer;
    }

    schluerf::VoiceSettings settings;
    juce::Synthesiser synth;
    juce::Reverb reverb;
};

struct AudioPath : ::testing::Test
{
    AudioPath() { processor.prepareToPlay (sampleRate, blockSize); }

    juce::AudioBuffer<float> process (juce::MidiBuffer midi = {}, int numSamples = blockSize, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        processor.processBlock (buffer, midi);
        return buffer;
    }

    SchluerforgelProcessor processor;
};
} // namespace

TEST_F (AudioPath, OutputIsTheVoicesThroughTheCellarAndTheSoftClip)
{
    ReferenceChain reference (processor.getVoiceSettings(), 0.2f);

    // Several blocks, the first one right after prepare: the cellar is set from the start.
    for (int block = 0; block < 20; ++block)
    {
        const auto midi = block == 0 ? notesOn ({ 48, 60, 67 }) : juce::MidiBuffer();
        const auto expected = reference.render (midi);
        const auto actual = process (midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (actual.getSample (channel, i), std::tanh (expected.getSample (channel, i)))
                    << "block " << block << " channel " << channel << " sample " << i;
    }
}

TEST_F (AudioPath, GainChangeRampsLinearlyOverTwentyMilliseconds)
{
    ReferenceChain reference (processor.getVoiceSettings(), 0.2f);
    process (notesOn ({ 57 }));
    reference.render (notesOn ({ 57 }));

    setPlain (processor, "gain", -6.0f);
    const int rampLength = static_cast<int> (std::floor (0.02 * sampleRate));
    const auto expected = reference.render ({}, 2 * rampLength);
    const auto actual = process ({}, 2 * rampLength);

    const float target = std::pow (10.0f, -6.0f / 20.0f);
    const float step = (target - 1.0f) / static_cast<float> (rampLength);
    for (int i = 0; i < 2 * rampLength; ++i)
    {
        const float gain = i < rampLength ? 1.0f + static_cast<float> (i + 1) * step : target;
        ASSERT_NEAR (actual.getSample (0, i), std::tanh (expected.getSample (0, i) * gain), 1.0e-5f) << "sample " << i;
    }
}

TEST_F (AudioPath, GainRampAdvancesEvenWithoutChannels)
{
    // Without the cellar, so that skipping the reverb on the empty block changes nothing else.
    setPlain (processor, "cellar", 0.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    ReferenceChain reference (processor.getVoiceSettings(), 0.0f);
    process (notesOn ({ 57 }));
    reference.render (notesOn ({ 57 }));

    setPlain (processor, "gain", -12.0f);
    process ({}, 1000, 0); // longer than the 960-sample ramp; with no channels the voices rest

    const float target = std::pow (10.0f, -12.0f / 20.0f);
    const auto expected = reference.render ({});
    const auto actual = process();
    for (int i = 0; i < blockSize; ++i)
        ASSERT_NEAR (actual.getSample (1, i), std::tanh (expected.getSample (1, i) * target), 1.0e-6f);
}

TEST_F (AudioPath, LoudestSettingsNeverLeaveTheUnitRange)
{
    for (const auto* id : { "pressure", "roughness", "fizz", "cellar", "gain" })
        setPlain (processor, id, processor.apvts.getParameterRange (id).end);

    float peak = 0.0f;
    for (int block = 0; block < 100; ++block)
    {
        const auto midi =
            block == 0 ? notesOn ({ 24, 30, 36, 41, 48, 55, 60, 64, 67, 72, 79, 84 }) : juce::MidiBuffer();
        const auto output = process (midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float s = output.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (s));
                peak = std::max (peak, std::abs (s));
            }
    }
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.5f);
}

TEST_F (AudioPath, AcceptsMonoAndStereoOnly)
{
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), true },          { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), false },     { juce::AudioChannelSet::createLCR(), false },
        { juce::AudioChannelSet::quadraphonic(), false }, { juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& [set, supported] : cases)
    {
        SCOPED_TRACE (set.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), supported);
    }

    juce::AudioProcessor::BusesLayout noOutput;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST_F (AudioPath, MonoOutputCarriesTheBurpAndTheCellar)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (sampleRate, blockSize);

    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
    {
        const auto output = process (block == 0 ? notesOn ({ 60 }) : juce::MidiBuffer(), blockSize, 1);
        peak = std::max (peak, output.getMagnitude (0, 0, blockSize));
    }
    EXPECT_GT (peak, 0.05f);
}

TEST_F (AudioPath, ChoiceValuesAreCutAndClamped)
{
    struct Case
    {
        float type, mode;
        schluerf::Type expectedType;
        bool expectedOneShot;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, schluerf::Type::Bierbass, false },  { 2.9f, 0.5f, schluerf::Type::Blubberer, false },
        { -1.0f, 0.51f, schluerf::Type::Bierbass, true }, { 3.0f, 1.0f, schluerf::Type::Hickser, true },
        { 7.5f, 0.49f, schluerf::Type::Hickser, false },  { std::nanf (""), 0.0f, schluerf::Type::Bierbass, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " / " + juce::String (c.mode));
        processor.apvts.getRawParameterValue ("type")->store (c.type);
        processor.apvts.getRawParameterValue ("mode")->store (c.mode);
        process();
        EXPECT_EQ (processor.getVoiceSettings().type, c.expectedType);
        EXPECT_EQ (processor.getVoiceSettings().oneShot, c.expectedOneShot);
    }
}

TEST_F (AudioPath, ModulationWheelOnAnyChannelSetsTheVibrato)
{
    const std::pair<int, int> wheelMoves[] = { { 16, 127 }, { 1, 0 }, { 7, 64 } };
    for (const auto& [channel, value] : wheelMoves)
    {
        SCOPED_TRACE (channel);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 1, value), 10);
        process (midi);
        EXPECT_FLOAT_EQ (processor.getVoiceSettings().modWheel, static_cast<float> (value) / 127.0f);
    }

    // A block without a wheel message keeps the last value; the last message of a block wins.
    process();
    EXPECT_FLOAT_EQ (processor.getVoiceSettings().modWheel, 64.0f / 127.0f);

    juce::MidiBuffer twoMoves;
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (2, 1, 127), 5);
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (3, 1, 0), 50);
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (3, 7, 100), 60); // another controller
    process (twoMoves);
    EXPECT_EQ (processor.getVoiceSettings().modWheel, 0.0f);
}

TEST_F (AudioPath, ThirtyThreeHeldNotesStealOneVoice)
{
    juce::MidiBuffer midi;
    for (int note = 40; note < 73; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), note - 40);
    process (midi);

    EXPECT_EQ (processor.getNumActiveVoices(), SchluerforgelProcessor::numVoices);

    bool newestSounds = false;
    for (int i = 0; i < processor.getSynthesiser().getNumVoices(); ++i)
        newestSounds = newestSounds || processor.getSynthesiser().getVoice (i)->getCurrentlyPlayingNote() == 72;
    EXPECT_TRUE (newestSounds);
}

TEST_F (AudioPath, ProcessorSendsNoMidiAndForgetsHeldNotesOnPrepare)
{
    juce::MidiBuffer midi = notesOn ({ 60 });
    juce::AudioBuffer<float> buffer (2, blockSize);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));

    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 60));
}

TEST_F (AudioPath, OnScreenKeysAreMergedIntoTheMidi)
{
    processor.keyboardState.noteOn (1, 64, 1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
        peak = std::max (peak, process().getMagnitude (0, blockSize));
    EXPECT_GT (peak, 0.05f);
    EXPECT_EQ (processor.getNumActiveVoices(), 1);
}

TEST (AudioPathUnprepared, NoteBeforeTheSampleRateIsKnownStaysFinite)
{
    SchluerforgelProcessor processor; // a host that renders before preparing
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 10; ++block)
    {
        auto midi = block == 0 ? notesOn ({ 60, 72 }) : juce::MidiBuffer();
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);
}
