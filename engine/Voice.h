#pragma once

#include "engine/Bubble.h"
#include "engine/Svf.h"
#include "engine/VoiceSettings.h"

#include <cstdint>
#include <limits>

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
};

/** Everything a burp voice keeps from sample to sample: the note's inputs, the running state of
    its oscillators, filters and envelope, and the values the last control update derived. */
struct VoiceState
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
    FilterCutoffs cutoffs;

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

    ControlMemo memo;
};

/** One burp: a glottal pulse train with breath noise through a throat resonance and three
    vowel formants, roughened, modulated and saturated, with an onset burst, popping fizz
    bubbles and crackling hiss on top.

    Slowly changing values are derived every 16 samples in updateControl(); nextSample()
    runs the oscillators, filters and envelope with them. This is the sound's reference: the
    voice bank renders many voices at once and must sound the same. */
class Voice : private VoiceState
{
public:
    /** Samples between two control updates. */
    static constexpr int controlInterval = 16;

    /** Starts a burp: takes the note's inputs and a copy of the settings, seeds the noise,
        resets every running state and computes the first control values, so the pitch
        starts without a glide. */
    void start (const NoteStart& noteStart, const SoundSettings& soundSettings) noexcept;

    /** The key went up: a held burp fades out with its release time; a one-shot burp ignores
        the key and runs its full length. */
    void release() noexcept;

    /** Stops at once, without a fade. */
    void kill() noexcept;

    /** Knob moves and the modulation wheel act on a sounding note; the play mode stays as it
        was when the note started. */
    void updateSettings (const SoundSettings& soundSettings, float newModWheel) noexcept;

    /** Pitch-wheel position (0..16383, 8192 = no bend). */
    void setPitchWheel (int position) noexcept;

    /** The rate the next note starts with (ignored unless positive and finite). */
    void setSampleRate (float newSampleRate) noexcept;

    bool isActive() const noexcept { return active; }
    bool isOneShot() const noexcept { return oneShotAtStart; }

    /** The whole state, to look at. */
    const VoiceState& state() const noexcept { return *this; }

    /** Recomputes every control value and tunes the filters. `initial` is true only at note
        start, where time does not advance. */
    void updateControl (bool initial) noexcept;

    /** Advances the voice by one sample. Returns exactly 0 and changes nothing while the
        voice is inactive; may become inactive when the release has faded out. */
    float nextSample() noexcept;

private:
    // The voice bank runs each lane's control update through the voice's own code, so that
    // every decision and random draw is the same, and tunes the filters itself.
    friend class VoiceBank;

    // Tests that isolate one path of the sound set the state directly through this.
    friend struct VoiceTestAccess;

    /** Everything updateControl() does except tuning the filters: afterwards `cutoffs` holds
        where they belong. */
    void updateControlValues (bool initial) noexcept;
    void tuneFilters() noexcept;

    std::uint32_t nextRandom() noexcept;
    float nextBipolar() noexcept;
    float nextUnipolar() noexcept;
    void startBubble() noexcept;
};

} // namespace schluerf
