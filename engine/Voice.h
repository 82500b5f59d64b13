#pragma once

#include "common/MidiValue.h"
#include "engine/VoiceState.h"

#include <cstdint>
#include <limits>

namespace schluerf
{

/** What the synthesiser knows when a key goes down. */
struct NoteStart
{
    int note = 60;
    float pitch = std::numeric_limits<float>::quiet_NaN(); // tuned pitch, MIDI note scale; not finite: the key's own
    float velocity = 1.0f;                                 // clamped to 0..1
    float pitchBend = 0.0f;                                // semitones
    float modWheel = 0.0f;                                 // 0..1
    float pressure = 0.0f;                                 // the note's own pressure, 0..1
    float timbre = 0.0f;                                   // the note's own timbre, -1..1, 0 at rest
    float sampleRate = 44100.0f;                           // ignored unless positive and finite
    std::uint32_t noteCounter = 0;                         // notes this voice has started before
};

/** Pitch-wheel position (0..16383) to a bend of -range .. just under +range semitones. */
inline float pitchWheelToSemitones (int position, float range = 2.0f) noexcept
{
    constexpr int centre = midi::centreOf14Bits;
    return static_cast<float> (position - centre) / static_cast<float> (centre) * range;
}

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
    static constexpr int controlInterval = VoiceControl::controlInterval;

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

    /** The note's pitch bend in semitones. */
    void setPitchBend (float semitones) noexcept;

    /** The note's own pressure (0..1) and timbre (-1..1, 0 at rest); the sound follows them
        smoothly. */
    void setExpression (float pressure, float timbre) noexcept;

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

    /** The control update as the voice bank runs it for a lane, whose sample loop runs in the
        bank: the lane's generator and release progress go in, the generator comes back moved on,
        and the values for the sample loop are in state(). The filters are left for the bank to
        tune. */
    ControlOutput controlUpdate (const ControlInput& input) noexcept;

    /** Sets a fizz bubble going in the quietest of the four `slots`, drawing from `generator`, with this
        voice's settings and control values. */
    void startBubble (Bubble* slots, std::uint32_t& generator) const noexcept;

private:
    // Tests that isolate one path of the sound set the state directly through this.
    friend struct VoiceTestAccess;

    void tuneFilters() noexcept;
};

} // namespace schluerf
