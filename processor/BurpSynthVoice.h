#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/Voice.h"

/** The one sound of the instrument: every note on every channel burps. */
class BurpSound final : public juce::SynthesiserSound
{
public:
    ~BurpSound() override = default;

    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

/** Binds one burp voice model to the framework's synthesiser: note events become the model's
    inputs, the shared settings record reaches it once per block, and its mono output is
    panned by key into the buffer. */
class BurpSynthVoice final : public juce::SynthesiserVoice
{
public:
    explicit BurpSynthVoice (const schluerf::VoiceSettings& sharedSettings);
    ~BurpSynthVoice() override = default;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double newRate) override;

    const schluerf::Voice& getModel() const noexcept { return voice; }
    float getGainLeft() const noexcept { return gainLeft; }
    float getGainRight() const noexcept { return gainRight; }

private:
    const schluerf::VoiceSettings* settings;
    schluerf::Voice voice;
    std::int32_t noteCounter = 0;
    float gainLeft = 0.42f;
    float gainRight = 0.42f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BurpSynthVoice)
};
