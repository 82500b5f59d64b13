#pragma once

#include "engine/Bubble.h"
#include "engine/Svf.h"
#include "engine/VoiceSettings.h"

#include <cstdint>

namespace schluerf
{

/** What the synthesiser knows when a key goes down. */
struct NoteStart
{
    int note = 60;
    float velocity = 1.0f;         // clamped to 0..1
    int pitchWheel = 8192;         // 14-bit wheel position, 8192 = no bend
    float modWheel = 0.0f;         // 0..1
    float sampleRate = 44100.0f;   // ignored unless positive and finite
    std::uint32_t noteCounter = 0; // notes this voice has started before
};

/** Pitch-wheel position (0..16383) to a bend of -2 .. just under +2 semitones. */
inline float pitchWheelToSemitones (int position) noexcept
{
    return static_cast<float> (position - 8192) / 8192.0f * 2.0f;
}

/** One burp: a glottal pulse train with breath noise through a throat resonance and three
    vowel formants, roughened, modulated and saturated, with an onset burst, popping fizz
    bubbles and crackling hiss on top.

    Slowly changing values are derived every 16 samples in updateControl(); nextSample()
    runs the oscillators, filters and envelope with them. The fields are public so that
    tests and the synthesiser voice can look at the state directly. */
struct Voice
{
    SoundSettings settings;
    bool oneShotAtStart = false;

    std::uint32_t rng = 0x9E3779B9u;

    Svf throatFilter;
    Svf formant1Filter;
    Svf formant2Filter;
    Svf formant3Filter;
    Svf aspirationFilter;
    Svf burstFilter;
    Svf hissFilter;

    Bubble bubbles[4];

    float sampleRate = 44100.0f;
    int note = 60;
    float velocity = 1.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;

    bool active = false;
    bool releasing = false;
    bool autoReleased = false;
    bool oddCycle = false;

    float pulsePhase = 0.0f;
    float increment = 0.0f;
    float targetIncrement = 0.0f;
    float openEnd = 0.4f;
    float closeEnd = 0.6f;
    float prevPulse = 0.0f;
    float cycleGain = 1.0f;
    float cycleJitter = 0.0f;
    float shimmerDepth = 0.0f;
    float jitterDepth = 0.0f;
    float alternation = 0.0f;

    float flutterPhase = 0.0f;
    float flutterIncrement = 0.0f;
    float flutterDepth = 0.0f;
    float hiccupPhase = 0.0f;
    float hiccupIncrement = 0.0f;
    float hiccupDepth = 0.0f;
    float gurgleLevel = 0.0f;
    float gurgleTarget = 0.0f;
    float gurgleDepth = 0.0f;
    float gurgleCoef = 0.01f;
    std::int32_t gurgleCountdown = 0;

    float drift = 0.0f;
    float driftTarget = 0.0f;
    float vibratoPhase = 0.0f;
    float elapsed = 0.0f;
    std::int32_t driftCountdown = 0;
    std::int32_t controlCountdown = 0;

    float noiseGain = 0.0f;
    float derivativeMix = 0.3f;
    float throatMix = 0.5f;
    float bubbleChance = 0.0f;
    float bubbleLevel = 0.0f;
    float hissGain = 0.0f;
    float burstLevel = 0.0f;
    float drive = 1.0f;
    float driveCeiling = 0.7615942f; // tanh (drive), the saturation's output for a full-scale input

    float envelope = 0.0f;
    float attackIncrement = 0.01f;
    float releaseCoef = 0.999f;
    float releaseProgress = 0.0f;
    float velocityGain = 1.0f;
    float decayGain = 1.0f;
    float meanSquare = 0.0f;
    float meanSquareCoef = 0.001f;
    float dcIn = 0.0f;
    float dcOut = 0.0f;

    /** Starts a burp: takes the note's inputs and a copy of the settings, seeds the noise,
        resets every running state and computes the first control values, so the pitch
        starts without a glide. */
    void start (const NoteStart& noteStart, const SoundSettings& soundSettings) noexcept;

    /** Recomputes every control value. `initial` is true only at note start, where time
        does not advance. */
    void updateControl (bool initial) noexcept;

    /** Advances the voice by one sample. Returns exactly 0 and changes nothing while the
        voice is inactive; may clear `active` when the release has faded out. */
    float nextSample() noexcept;

private:
    std::uint32_t nextRandom() noexcept;
    float nextBipolar() noexcept;
    float nextUnipolar() noexcept;
    void startBubble() noexcept;
};

} // namespace schluerf
