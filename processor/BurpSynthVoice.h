#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/VoiceBank.h"
#include "processor/MpeInput.h"

namespace processor
{

/** The one sound of the instrument: every key the bank's tuning maps burps, on every channel; a
    key the tuning leaves out takes no voice at all. */
class BurpSound final : public juce::SynthesiserSound
{
public:
    explicit BurpSound (const schluerf::VoiceBank& voiceBank)
        : bank (voiceBank)
    {
    }

    bool appliesToNote (int note) override
    {
        return juce::isPositiveAndBelow (note, schluerf::Tuning::numKeys) &&
               bank.getTuning().mapped[static_cast<std::size_t> (note)];
    }
    bool appliesToChannel (int) override { return true; }

private:
    const schluerf::VoiceBank& bank;
};

/** Binds one lane of a voice bank to the framework's synthesiser: note events become the lane's
    inputs, with the settings the bank holds for new notes and the note's expression as the MPE
    input has it, and the lane's mono output is panned by key. The synthesiser renders all its
    lanes at once and frees the voices whose burp has ended. */
class BurpSynthVoice final : public juce::SynthesiserVoice
{
public:
    BurpSynthVoice (schluerf::VoiceBank& bank, const MpeInput& expression, int lane);
    ~BurpSynthVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;

    /** The note takes its bend, pressure and timbre from the MPE input again. */
    void followExpression() noexcept;

    /** The channel of the note, 1..16. */
    int getChannel() const noexcept { return channel; }

    /** The lane's burp has faded out: the voice is free for the next note. */
    void burpHasEnded() { clearCurrentNote(); }

    /** Nothing: the synthesiser renders every lane of the bank at once. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    /** The lane's voice: its note inputs, settings and control values. */
    const schluerf::Voice& getModel() const noexcept { return bank.laneVoice (lane); }
    int getLane() const noexcept { return lane; }
    float getGainLeft() const noexcept { return gainLeft; }
    float getGainRight() const noexcept { return gainRight; }

    /** Mono output in the middle: every key at the centre gain. */
    static constexpr float centreGain = 0.42f;

private:
    schluerf::VoiceBank& bank;
    const MpeInput& mpe;
    const int lane;
    int channel = 1;
    std::int32_t noteCounter = 0;
    float gainLeft = centreGain;
    float gainRight = centreGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BurpSynthVoice)
};
} // namespace processor
