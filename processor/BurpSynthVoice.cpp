#include "processor/BurpSynthVoice.h"

#include <algorithm>
#include <cmath>

namespace processor
{

BurpSynthVoice::BurpSynthVoice (schluerf::VoiceBank& voiceBank, const MpeInput& expression, int voiceLane)
    : bank (voiceBank)
    , mpe (expression)
    , lane (voiceLane)
{
    jassert (lane >= 0 && lane < schluerf::VoiceBank::capacity);
}

bool BurpSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<BurpSound*> (sound) != nullptr;
}

void BurpSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int)
{
    // The synthesiser has given the voice its channel just before.
    channel = 1;
    while (channel < 16 && ! isPlayingChannel (channel))
        ++channel;
    const auto expression = mpe.expressionOf (channel, midiNoteNumber);

    schluerf::NoteStart noteStart;
    noteStart.note = midiNoteNumber;
    if (juce::isPositiveAndBelow (midiNoteNumber, schluerf::Tuning::numKeys))
        noteStart.pitch = bank.getTuning().pitch[static_cast<std::size_t> (midiNoteNumber)];
    noteStart.velocity = velocity;
    noteStart.pitchBend = expression.bend;
    noteStart.pressure = expression.pressure;
    noteStart.timbre = expression.timbre;
    noteStart.modWheel = bank.getModWheel();
    noteStart.sampleRate = static_cast<float> (getSampleRate());
    noteStart.noteCounter = static_cast<std::uint32_t> (noteCounter);
    ++noteCounter;

    bank.start (lane, noteStart, bank.getSettings());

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
        bank.release (lane); // a one-shot burp ignores the key and runs its full length
        return;
    }

    bank.kill (lane);
    clearCurrentNote();
}

void BurpSynthVoice::pitchWheelMoved (int)
{
    // The synthesiser moves every voice's expression at once (followExpression).
}

void BurpSynthVoice::followExpression() noexcept
{
    const auto expression = mpe.expressionOf (channel, getCurrentlyPlayingNote());
    bank.setPitchBend (lane, expression.bend);
    bank.setExpression (lane, expression.pressure, expression.timbre);
}

void BurpSynthVoice::controllerMoved (int, int)
{
    // The modulation wheel reaches every voice with the settings (BurpSynthesiser::setSettings).
}

void BurpSynthVoice::renderNextBlock (juce::AudioBuffer<float>&, int, int) {}

void BurpSynthVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);
    bank.setSampleRate (static_cast<float> (newRate));
}
} // namespace processor
