#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The framework's synthesiser with its voice-stealing rule kept as it is, but worked out without
    touching the heap: the framework's own version throws away and regrows a list of voices on every
    steal, and the audio thread must not allocate. */
class BurpSynthesiser final : public juce::Synthesiser
{
public:
    /** Up to this many voices steal without allocating; beyond it the framework's version runs. */
    static constexpr int maxVoicesStealingInPlace = 64;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
};
