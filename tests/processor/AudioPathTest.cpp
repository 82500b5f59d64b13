/*
 * Runs the whole processor block by block and checks the sound, settings and voice states that
 * come out. The fixture prepares a processor at 48 kHz and passes it fresh buffers; the first
 * tests compare its output sample by sample with a synthesiser and output stage wired up by hand.
 * That comparison holds only while both sides get the same notes, block sizes and knob values in
 * the same order, since voices and glides carry their state from block to block. The later tests
 * cover levels, channel layouts, odd parameter values, the modulation wheel, voice stealing and
 * the on-screen keys.
 */
#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/FrameworkOutputStage.h"
#include "processor/SchluerforgelProcessor.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Puts the notes all at sample 0, so they start together with the block.
juce::MidiBuffer notesOn (std::initializer_list<int> notes, int channel = 1)
{
    juce::MidiBuffer midi;
    for (const int note : notes)
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.9f), 0);
    return midi;
}

void setPlain (processor::SchluerforgelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    // The host's side of a parameter speaks in 0 to 1, so the plain value is converted first. The
    // id must be one the processor has, since an unknown one gives a null pointer.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** The voices and the output stage as the processor should run them, set up apart from it. It
    takes the settings the processor made from its parameters, since a different rounding of a
    knob value can tip a random decision (a bubble born or not) and change the noise from there on. */
struct ReferenceChain
{
    // Keeps its own copy of the settings, frozen at this moment. Later knob moves in the processor
    // do not reach it; a test must pass them on by hand.
    ReferenceChain (const schluerf::VoiceSettings& voiceSettings, float cellar, float gainDecibels)
        : settings (voiceSettings)
    {
        synth.setSettings (settings);
        synth.setCurrentPlaybackSampleRate (sampleRate);
        output.prepare (sampleRate, gainDecibels);
        output.setCellar (cellar);
        output.setGain (gainDecibels);
    }

    juce::AudioBuffer<float> render (const juce::MidiBuffer& midi, int numSamples = blockSize, int numChannels = 2)
    {
        juce::ScopedNoDenormals noDenormals; // as in the audio callback
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // A new buffer's contents are undefined and the voices add to them, so it has to be silent
        // before rendering.
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, numSamples);
        output.process (buffer);
        return buffer;
    }

    schluerf::VoiceSettings settings;
    processor::BurpSynthesiser synth;
    processor::FrameworkOutputStage output;
};

// Asks for exact equality, which works because both sides run the same code on the same input. A
// failed ASSERT leaves only this function, so the calling test goes on with its next block.
void expectSameAudio (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                << "channel " << channel << " sample " << i;
}

struct AudioPath : ::testing::Test
{
    AudioPath() { processor.prepareToPlay (sampleRate, blockSize); }

    // Takes the MIDI by value because the processor empties the buffer it is given. The audio
    // buffer is deliberately not cleared: its contents are undefined, and the processor has to
    // clear them itself.
    juce::AudioBuffer<float> process (juce::MidiBuffer midi = {}, int numSamples = blockSize, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        processor.processBlock (buffer, midi);
        return buffer;
    }

    processor::SchluerforgelProcessor processor;
};
} // namespace

TEST_F (AudioPath, OutputIsTheVoicesThroughTheOutputStage)
{
    // The test moves no knob, so 0.2 and 0 dB have to match the processor's default cellar and
    // gain.
    ReferenceChain reference (processor.getVoiceSettings(), 0.2f, 0.0f);

    // Several blocks, the first one right after prepare: the cellar is set from the start.
    for (int block = 0; block < 20; ++block)
    {
        SCOPED_TRACE (block);
        const auto midi = block == 0 ? notesOn ({ 48, 60, 67 }) : juce::MidiBuffer();
        const auto expected = reference.render (midi);
        expectSameAudio (process (midi), expected);
    }
}

TEST_F (AudioPath, KnobMovesReachTheOutputStageAtTheNextBlock)
{
    ReferenceChain reference (processor.getVoiceSettings(), 0.2f, 0.0f);
    expectSameAudio (process (notesOn ({ 57 })), reference.render (notesOn ({ 57 })));

    setPlain (processor, "gain", -6.0f);
    setPlain (processor, "cellar", 0.7f);
    // The values as the parameters hold them, snapped to their steps.
    reference.output.setGain (processor.getValueTreeState().getRawParameterValue ("gain")->load());
    reference.output.setCellar (processor.getValueTreeState().getRawParameterValue ("cellar")->load());

    // Longer than the 20 ms glide of the gain.
    for (int block = 0; block < 6; ++block)
    {
        SCOPED_TRACE (block);
        const auto expected = reference.render ({});
        expectSameAudio (process(), expected);
    }
}

TEST_F (AudioPath, GainGlideGoesOnWhileTheHostSendsNoChannels)
{
    ReferenceChain reference (processor.getVoiceSettings(), 0.2f, 0.0f);
    expectSameAudio (process (notesOn ({ 57 })), reference.render (notesOn ({ 57 })));

    setPlain (processor, "gain", -12.0f);
    reference.output.setGain (processor.getValueTreeState().getRawParameterValue ("gain")->load());
    // Both sides skip the same 1000 samples. If the processor returned early without channels, its
    // gain would still be gliding in the next block while the reference had arrived.
    process ({}, 1000, 0); // longer than the 960-sample glide; with no channels the voices rest
    reference.render ({}, 1000, 0);

    const auto expected = reference.render ({});
    expectSameAudio (process(), expected);
}

TEST_F (AudioPath, LoudestSettingsNeverLeaveTheUnitRange)
{
    // Turns each of these knobs to the end of its own range, so the test stays at the extremes if
    // a range is changed.
    for (const auto* id : { "pressure", "roughness", "fizz", "cellar", "gain" })
        setPlain (processor, id, processor.getValueTreeState().getParameterRange (id).end);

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
    // Keeps the limit above from being met by silence or a faint signal.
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

    // A layout with no buses at all must be turned down as well, not just one whose output is
    // disabled.
    juce::AudioProcessor::BusesLayout noOutput;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST_F (AudioPath, MonoOutputCarriesTheBurpAndTheCellar)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (layout));
    // The fixture has already prepared the processor for stereo, so it is prepared again once the
    // layout has changed.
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
    // The type is cut and not rounded, so 2.9 counts as 2, then held within the list: -1 gives the
    // first type and 7.5 the last. NaN gives the first type too. The mode is one-shot only above a
    // half: 0.5 is not, 0.51 is.
    const Case cases[] = {
        { 0.0f, 0.0f, schluerf::Type::Bierbass, false },  { 2.9f, 0.5f, schluerf::Type::Blubberer, false },
        { -1.0f, 0.51f, schluerf::Type::Bierbass, true }, { 3.0f, 1.0f, schluerf::Type::Hickser, true },
        { 7.5f, 0.49f, schluerf::Type::Hickser, false },  { std::nanf (""), 0.0f, schluerf::Type::Bierbass, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " / " + juce::String (c.mode));
        // Writes straight into the stored value, past the parameter's own snapping and limits;
        // otherwise 2.9 or NaN would not arrive as they are.
        processor.getValueTreeState().getRawParameterValue ("type")->store (c.type);
        processor.getValueTreeState().getRawParameterValue ("mode")->store (c.mode);
        process();
        EXPECT_EQ (processor.getVoiceSettings().type, c.expectedType);
        EXPECT_EQ (processor.getVoiceSettings().oneShot, c.expectedOneShot);
    }
}

TEST_F (AudioPath, ModulationWheelOnAnyChannelSetsTheVibrato)
{
    // Pairs of channel and wheel value. They go from full to zero to 64, about 0.504, so a move
    // that was ignored would leave the previous value and show.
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
    // The full move at sample 5 is overtaken by the 0 at sample 50, though it comes on another
    // channel. Controller 7 at sample 60 must not count, or the result would be 100/127.
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (2, 1, 127), 5);
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (3, 1, 0), 50);
    twoMoves.addEvent (juce::MidiMessage::controllerEvent (3, 7, 100), 60); // another controller
    process (twoMoves);
    EXPECT_EQ (processor.getVoiceSettings().modWheel, 0.0f);
}

TEST_F (AudioPath, ThirtyThreeHeldNotesStealOneVoice)
{
    juce::MidiBuffer midi;
    // Notes 40 to 72 are 33 notes, one sample apart at samples 0 to 32 and with no note-off. The
    // last one can only steal if there are fewer than 33 voices.
    for (int note = 40; note < 73; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), note - 40);
    process (midi);

    EXPECT_EQ (processor.getNumActiveVoices(), processor::SchluerforgelProcessor::numVoices);

    // Note 72 comes last, when the voices are taken, so finding it shows that it replaced an older
    // note and was not dropped.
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
    // The same buffer carries MIDI in and out, so notes left in it would be sent on to the host.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (processor.getKeyboardState().isNoteOn (1, 60));

    processor.prepareToPlay (sampleRate, blockSize);
    // The mask 0xffff has a bit for each of the 16 channels, so the note must be gone on all of
    // them.
    EXPECT_FALSE (processor.getKeyboardState().isNoteOnForChannels (0xffff, 60));
}

TEST_F (AudioPath, OnScreenKeysAreMergedIntoTheMidi)
{
    // The key is pressed on the keyboard state alone, and the blocks below carry no MIDI, so sound
    // can only come from the merged key.
    processor.getKeyboardState().noteOn (1, 64, 1.0f);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block)
        peak = std::max (peak, process().getMagnitude (0, blockSize));
    EXPECT_GT (peak, 0.05f);
    EXPECT_EQ (processor.getNumActiveVoices(), 1);
}

TEST (AudioPathUnprepared, NoteBeforeTheSampleRateIsKnownStaysFinite)
{
    // Built here and not taken from the fixture, whose constructor would already have prepared it.
    processor::SchluerforgelProcessor processor; // a host that renders before preparing
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 10; ++block)
    {
        auto midi = block == 0 ? notesOn ({ 60, 72 }) : juce::MidiBuffer();
        processor.processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }
    // The buffer holds the tenth block by now, so the notes must still sound there; finite samples
    // alone would also be true of silence.
    EXPECT_GT (buffer.getMagnitude (0, blockSize), 0.0f);
}
