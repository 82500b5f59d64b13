#pragma once

#include "synth/LinearRamp.h"
#include "synth/Reverb.h"

namespace schluerf
{

/** What the voices' mix goes through before it leaves the instrument: the cellar, a reverb of a
    vaulted beer cellar whose amount sets both how much of the room and how little of the dry
    burp is heard; the output gain, which glides to a new level over 20 ms so that turning it
    never clicks; and a tanh soft clip at every level, so that the loudest chord bends instead of
    breaking and nothing ever leaves beyond full scale.

    Only prepare() allocates; processing never does. */
class OutputStage
{
public:
    /** Gets ready for a sample rate: the cellar empties, the gain stands at the given level
        without a glide, and the next setCellar applies its settings whatever the amount. */
    void prepare (double sampleRate, float gainDecibels);

    /** The cellar amount 0..1. The room is worked out again only when the amount changes. */
    void setCellar (float amount) noexcept;

    /** The output level in dB; a change glides there linearly. Silent from -100 dB down. */
    void setGain (float decibels) noexcept;

    /** Runs the cellar, the gain and the soft clip over a stereo pair, or over `left` alone
        when `right` is null. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Decibels to a linear factor, silent from -100 dB down. */
    static float gainFactor (float decibels) noexcept;

private:
    Reverb reverb;
    float lastCellar = -1.0f; // no amount applied yet
    LinearRamp outputGain;
};

} // namespace schluerf
