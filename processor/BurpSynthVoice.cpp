#include "processor/BurpSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float centreGain = 0.42f;
} // namespace

BurpSynthVoice::BurpSynthVoice (const schluerf::VoiceSettings& sharedSettings)
    : settings (&sharedSettings)
{
}

bool BurpSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BurpSound*> (sound) != nullptr;
}

void BurpSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                                int currentPitchWheelPosition)
{
    schluerf::NoteStart noteStart;
    noteStart.note = midiNoteNumber;
    noteStart.velocity = velocity;
    noteStart.pitchWheel = currentPitchWheelPosition;
    noteStart.modWheel = settings->modWheel;
    noteStart.sampleRate = static_cast<float> (getSampleRate());
    noteStart.noteCounter = static_cast<std::uint32_t> (noteCounter);
    ++noteCounter;

    voice.start (noteStart, *settings);

    // Equal-power pan by key, fixed for the note: low keys left, high keys right.
    const float x = static_cast<float> (midiNoteNumber - 60) / 48.0f;
    const float theta =
        x < -1.0f ? 0.5105088f : juce::MathConstants<float>::pi / 4.0f * (1.0f + 0.35f * std::min (x, 1.0f));
    gainLeft = std::cos (theta) * juce::MathConstants<float>::sqrt2 * centreGain;
    gainRight = std::sin (theta) * juce::MathConstants<float>::sqrt2 * centreGain;
}

void BurpSynthVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        // A one-shot burp ignores the key and runs its full length.
        voice.release();
        return;
    }

    voice.kill();
    clearCurrentNote();
}

void BurpSynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    voice.setPitchWheel (newPitchWheelValue);
}

void BurpSynthVoice::controllerMoved (int, int)
{
    // The modulation wheel reaches every voice through the shared settings record.
}

void BurpSynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! voice.isActive())
        return;

    // Knob moves and the modulation wheel act on sounding notes; the play mode stays latched.
    voice.updateSettings (*settings, settings->modWheel);

    const int numChannels = buffer.getNumChannels();
    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const float s = voice.nextSample();

        if (right != nullptr)
        {
            left[i] += gainLeft * s;
            right[i] += gainRight * s;
        }
        else if (left != nullptr)
        {
            left[i] += centreGain * s; // mono: every key in the middle
        }

        if (! voice.isActive())
        {
            clearCurrentNote();
            break;
        }
    }
}

void BurpSynthVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    voice.setSampleRate (static_cast<float> (newRate));
}

void addBurpVoices (juce::Synthesiser& synth, const schluerf::VoiceSettings& sharedSettings, int numVoices)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new BurpSynthVoice (sharedSettings));

    synth.addSound (new BurpSound());
    synth.setNoteStealingEnabled (true);
}
