#pragma once

#include "synth/LinearRamp.h"

#include <vector>

namespace schluerf
{

/** A stereo room after the classic Schroeder-Moorer design as FreeVerb tuned it: per side eight
    damped feedback comb filters in parallel, then four allpass filters in series, the right side's
    delays 23 samples (at 44.1 kHz) longer than the left's. The two sides' outputs are mixed with
    each other by the width, and the dry signal is added.

    Damping, feedback, dry and wet levels glide to new settings over 10 ms, so a change never
    clicks. On the tiniest values the filters round to a fixed grid (a tenth added and taken
    away again), which keeps their feedback out of the slow denormal range.

    Only setSampleRate() allocates; processing never does. */
class Reverb
{
public:
    struct Parameters
    {
        float roomSize = 0.5f;   // 0 small .. 1 big
        float damping = 0.5f;    // 0 bright .. 1 fully damped
        float wetLevel = 0.33f;  // 0..1
        float dryLevel = 0.4f;   // 0..1
        float width = 1.0f;      // 0 mono .. 1 wide
        float freezeMode = 0.0f; // from 0.5 up the room holds its sound for ever
    };

    /** Default settings at 44.1 kHz. */
    Reverb();

    /** New settings; the levels, damping and room size glide there. */
    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    /** Sizes the delays for a rate and ends every glide where it was heading. */
    void setSampleRate (double sampleRate);

    /** Empties the room. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

private:
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int numChannels = 2;

    class CombFilter
    {
    public:
        void setSize (int size);
        void clear() noexcept;
        float process (float input, float damp, float feedbackLevel) noexcept;

    private:
        std::vector<float> buffer;
        int bufferSize = 0;
        int bufferIndex = 0;
        float last = 0.0f;
    };

    class AllPassFilter
    {
    public:
        void setSize (int size);
        void clear() noexcept;
        float process (float input) noexcept;

    private:
        std::vector<float> buffer;
        int bufferSize = 0;
        int bufferIndex = 0;
    };

    static bool isFrozen (float freezeMode) noexcept { return freezeMode >= 0.5f; }
    void updateDamping() noexcept;

    Parameters parameters;
    float gain = 0.015f;

    CombFilter comb[numChannels][numCombs];
    AllPassFilter allPass[numChannels][numAllPasses];

    LinearRamp damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace schluerf
