#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "engine/VoiceSettings.h"
#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/FrameworkOutputStage.h"
#include "processor/HostValues.h"
#include "processor/MpeSettings.h"
#include "processor/ParameterLayout.h"
#include "processor/SoundLibrary.h"
#include "processor/StateCodec.h"
#include "processor/StateFormat.h"
#include "processor/TuningState.h"

#include <array>
#include <atomic>

namespace processor
{

/** The instrument's audio processor: twelve parameters, a 32-voice burp synthesiser and the
    output stage (cellar reverb, smoothed output gain, soft clip), wired to the parts that keep the
    rest: the sounds (SoundLibrary), the tuning (TuningState), the MPE settings (MpeSettings), the
    saved state they compose (StateCodec), and the values host and instrument share (HostValues).
    What stays here is the framework's plumbing: buses, MIDI, the on-screen keyboard, programs
    and the state. The plug-in adds the window. */
class SchluerforgelProcessor
    : public juce::AudioProcessor
    , private SoundLibrary::Listener
{
public:
    /** One voice per lane of the voice bank. */
    static constexpr int numVoices = schluerf::VoiceBank::capacity;

    /** The root element of the instrument's saved states and sound files. */
    static constexpr const char* stateType = StateFormat::rootTag;

    /** `rendering` chooses how the voices are rendered: in SIMD lanes, or (to compare and measure)
        by the scalar reference voice. */
    explicit SchluerforgelProcessor (BurpSynthesiser::Rendering rendering = BurpSynthesiser::Rendering::lanes);
    ~SchluerforgelProcessor() override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    /** The processor alone has no window, so that the renderer and the tests of the sound need
        none: the plug-in hosts load adds it. */
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The parts, for the window, the tools and the tests.

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    SoundLibrary& getSoundLibrary() noexcept { return sounds; }
    TuningState& getTuningState() noexcept { return tuning; }
    HostValues& getHostValues() noexcept { return hostValues; }
    MpeSettings& getMpeSettings() noexcept { return mpe; }

    /** How the last state handed to setStateInformation() went: one refused leaves the instrument
        as it was and says why, for the window to show and the renderer to stop at. */
    StateCodec::LastReading getLastStateReading() const { return codec.getLastReading(); }

    /** Voices that currently have a note assigned (sounding or fading). */
    int getNumActiveVoices() const;

    /** What the voices were given at the start of the last block; for tests and tools. */
    const schluerf::VoiceSettings& getVoiceSettings() const noexcept { return voiceSettings; }
    const juce::Synthesiser& getSynthesiser() const noexcept { return synth; }

private:
    /** A parameter's value, in its own units. */
    float valueOf (const schluerf::Parameters::Info& parameter) const noexcept;

    /** Makes the voices' settings and the output stage's from the parameters' values. */
    void updateParameters();

    /** The block's MIDI without its system-exclusive messages, into voiceMidi. */
    void takeVoiceMidi (const juce::MidiBuffer& midiMessages);

    /** Renders the block piece by piece between the MIDI Tuning Standard messages, each on its
        own sample. */
    void renderBetweenTuningMessages (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages);

    /** SoundLibrary::Listener: a sound chosen in the window or a state naming another program. */
    void programChanged() override;

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    /** The parts that keep the rest of the instrument's state, each with its piece of the saved
        state, and what composes those pieces. */
    TuningState tuning;
    MpeSettings mpe;
    StateCodec codec{ parameters, { &tuning, &mpe } };
    HostValues hostValues{ parameters };
    SoundLibrary sounds{ parameters, codec, hostValues, *this };

    BurpSynthesiser synth;
    FrameworkOutputStage outputStage;

    /** The block's MIDI without its system-exclusive messages, for the framework's classes; room
        for this much is made before the audio starts. */
    juce::MidiBuffer voiceMidi;
    juce::MidiBuffer pieceMidi; // the part of voiceMidi rendered at once
    static constexpr int midiBytesPerBlock = 1 << 16;
    schluerf::VoiceSettings voiceSettings;

    /** The parameters' values, in the order of schluerf::Parameters::all. */
    std::array<std::atomic<float>*, schluerf::Parameters::all.size()> parameterValues{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SchluerforgelProcessor)
};
} // namespace processor
