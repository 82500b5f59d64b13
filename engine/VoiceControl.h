#pragma once

#include "engine/VoiceSettings.h"

#include <cstdint>
#include <limits>

// A float member for each entry of a value list, and a row name for each.
#define SCHLUERF_DECLARE_FLOAT(name, initial) float name = initial;
#define SCHLUERF_NAME_ROW(name, initial) name,

namespace schluerf
{

/** Cutoffs of the seven filters in Hz, as the last control update chose them. */
struct FilterCutoffs
{
    float throat = 1000.0f;
    float formant1 = 500.0f;
    float formant2 = 1500.0f;
    float formant3 = 2500.0f;
    float aspiration = 2200.0f;
    float burst = 1800.0f;
    float hiss = 5500.0f;
};

/** Dampings (1/Q) of the seven filters. */
namespace damping
{
    constexpr float throat = 1.4285715f;     // Q 0.7
    constexpr float formant1 = 0.2f;         // Q 5
    constexpr float formant2 = 0.125f;       // Q 8
    constexpr float formant3 = 0.083333336f; // Q 12
    constexpr float aspiration = 1.4285715f;
    constexpr float burst = 1.4285715f;
    constexpr float hiss = 0.8333333f; // Q 1.2
} // namespace damping

/** Control values that move only with a knob or the sample rate, and what they were computed
    from: the control update computes them again only when that changes. NaN never equals
    anything, so a fresh memo is always computed. */
struct ControlMemo
{
    float throat = std::numeric_limits<float>::quiet_NaN();
    float throatScale = 1.0f;
    float sampleRate = std::numeric_limits<float>::quiet_NaN();
    float gurgleCoef = 0.01f;
    float meanSquareCoef = 0.001f;
    float drive = std::numeric_limits<float>::quiet_NaN();
    float driveCeiling = 0.7615942f;
    float releaseSamples = std::numeric_limits<float>::quiet_NaN();
    float releaseCoef = 0.999f;
    float expressionCoef = 0.8f;
};

// The values the control update derives for the sample loop, each one float, with what a fresh
// voice holds. The voice bank keeps each of them as one row of lanes, loaded and copied by going
// through this list: a new value is added here and nowhere else.
#define SCHLUERF_CONTROL_VALUES(X)                                                                                     \
    X (targetIncrement, 0.0f) /* pulse cycles per sample that the pitch glides towards */                              \
    X (openEnd, 0.4f)         /* phase where the pulse stops rising */                                                 \
    X (closeEnd, 0.6f)        /* phase where the glottis has closed */                                                 \
    X (shimmerDepth, 0.0f)                                                                                             \
    X (jitterDepth, 0.0f)                                                                                              \
    X (alternation, 0.0f)                                                                                              \
    X (noiseGain, 0.0f)                                                                                                \
    X (derivativeMix, 0.3f)                                                                                            \
    X (throatMix, 0.5f)                                                                                                \
    X (meanSquareCoef, 0.001f)                                                                                         \
    X (flutterIncrement, 0.0f)                                                                                         \
    X (flutterDepth, 0.0f)                                                                                             \
    X (hiccupIncrement, 0.0f)                                                                                          \
    X (hiccupDepth, 0.0f)                                                                                              \
    X (gurgleDepth, 0.0f)                                                                                              \
    X (gurgleCoef, 0.01f)                                                                                              \
    X (bubbleChance, 0.0f)                                                                                             \
    X (bubbleLevel, 0.0f)                                                                                              \
    X (hissGain, 0.0f)                                                                                                 \
    X (burstLevel, 0.0f)                                                                                               \
    X (drive, 1.0f)                                                                                                    \
    X (driveCeiling, 0.7615942f) /* tanh (drive), the saturation's output for a full-scale input */                    \
    X (attackIncrement, 0.01f)                                                                                         \
    X (releaseCoef, 0.999f)                                                                                            \
    X (velocityGain, 1.0f)                                                                                             \
    X (decayGain, 1.0f)

/** The values the control update derives for the sample loop. */
struct ControlValues
{
    SCHLUERF_CONTROL_VALUES (SCHLUERF_DECLARE_FLOAT)
};

/** The row of each control value in the voice bank's lanes. */
namespace controlRow
{
    enum Row : int
    {
        SCHLUERF_CONTROL_VALUES (SCHLUERF_NAME_ROW) count
    };
} // namespace controlRow

/** The note's inputs and what moves at control rate only. */
struct ControlState
{
    SoundSettings settings;
    bool oneShotAtStart = false;

    float sampleRate = 44100.0f;
    int note = 60;
    float pitch = 60.0f; // the key's tuned pitch, on the MIDI note scale
    float velocity = 1.0f;
    float pitchBend = 0.0f; // semitones
    float modWheel = 0.0f;

    // The note's own expression as the player holds it: pressure 0..1 and timbre -1..1 (0 at
    // rest), and where the sound has got to on its way there.
    float notePressure = 0.0f;
    float noteTimbre = 0.0f;
    float heardPressure = 0.0f;
    float heardTimbre = 0.0f;

    bool releasing = false;
    bool autoReleased = false;

    float drift = 0.0f;
    float driftTarget = 0.0f;
    float vibratoPhase = 0.0f;
    float elapsed = 0.0f;
    std::int32_t driftCountdown = 0;

    FilterCutoffs cutoffs;
    ControlMemo memo;
};

/** All the control update reads of the state the sample loop moves on. */
struct ControlInput
{
    std::uint32_t rng = 0;
    float releaseProgress = 0.0f;
};

/** What one control update hands back of the state the sample loop moves on. Its other results
    are the ControlValues, the cutoffs and `releasing` of the VoiceControl it ran on. */
struct ControlOutput
{
    std::uint32_t rng = 0; // the generator, moved on by the draws the update made
};

/** The control-rate half of a voice. Its update sees nothing of the sample loop's state but its
    input, and changes nothing of it but what its output hands back: the voice bank runs it for a
    lane whose signal lives in the lanes, not in a voice. */
struct VoiceControl
    : ControlState
    , ControlValues
{
    /** Samples between two control updates. */
    static constexpr int controlInterval = 16;

    /** Recomputes every control value; `initial` is true only at note start, where time does
        not advance. */
    ControlOutput update (const ControlInput& input, bool initial) noexcept;
};

} // namespace schluerf
