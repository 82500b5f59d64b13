#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace processor
{

/** What the voices' mix goes through before it leaves the instrument: the cellar, a reverb of a
    vaulted beer cellar whose amount sets both how much of the room and how little of the dry
    burp is heard; the output gain, which glides to a new level over 20 ms so that turning it
    never clicks; and a tanh soft clip at every level, so that the loudest chord bends instead of
    breaking and nothing ever leaves beyond full scale.

    It belongs to the audio thread: it allocates nothing, locks nothing and keeps no state that
    another thread reads. */
class FrameworkOutputStage
{
public:
    /** Gets ready for a sample rate: the cellar empties, the gain stands at the given level
        without a glide, and the next setCellar applies its settings whatever the amount. */
    void prepare (double sampleRate, float gainDecibels);

    /** The cellar amount 0..1. The room is worked out again only when the amount changes. */
    void setCellar (float amount);

    /** The output level in dB; a change glides there linearly. Silent from -100 dB down. */
    void setGain (float decibels);

    /** Runs the cellar, the gain and the soft clip over all samples of the buffer. The cellar
        takes the first two channels as a stereo pair, or a single channel alone; further
        channels get only gain and clip. Even a buffer without channels moves the gain's glide on
        by its length, so the level keeps time with the host. */
    void process (juce::AudioBuffer<float>& buffer);

private:
    juce::Reverb reverb;
    float lastCellar = -1.0f; // no amount applied yet
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
};
} // namespace processor
