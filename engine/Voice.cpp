#include "engine/Voice.h"

#include "engine/VoiceMath.h"

#include <algorithm>
#include <cmath>

namespace schluerf
{

void Voice::start (const NoteStart& noteStart, const SoundSettings& soundSettings) noexcept
{
    // The note's inputs. A host may start a note before it has told us the sample rate:
    // keep the last usable rate rather than divide by zero.
    if (noteStart.sampleRate > 0.0f && std::isfinite (noteStart.sampleRate))
        sampleRate = noteStart.sampleRate;

    setPitchBend (noteStart.pitchBend);
    modWheel = noteStart.modWheel;
    setExpression (noteStart.pressure, noteStart.timbre);
    note = noteStart.note;
    // The key's tuned pitch, or in equal temperament the key itself.
    pitch = std::isfinite (noteStart.pitch) ? noteStart.pitch : static_cast<float> (noteStart.note);
    velocity = noteStart.velocity < 0.0f ? 0.0f : std::min (noteStart.velocity, 1.0f);

    // The play mode is latched for the whole note.
    settings = soundSettings;
    oneShotAtStart = soundSettings.oneShot;

    // Seed: the first note on a voice depends on the key alone, later ones differ.
    std::uint32_t seed =
        noteStart.noteCounter * 0x9E3779B1u + static_cast<std::uint32_t> (noteStart.note) + 0x9E3779B2u;
    if (seed == 0)
        seed = 0x9E3779B9u;
    rng = voicemath::xorshiftStep<ScalarOps> (seed);
    pulsePhase = 0.2f * voicemath::toUnipolar<ScalarOps> (rng); // start somewhere in the first fifth of a period

    for (auto* filter : { &throatFilter, &formant1Filter, &formant2Filter, &formant3Filter, &aspirationFilter,
                          &burstFilter, &hissFilter })
        filter->reset();

    for (auto& bubble : bubbles)
        bubble = Bubble{ 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };

    prevPulse = 0.0f;
    cycleGain = 1.0f;
    cycleJitter = 0.0f;
    flutterPhase = hiccupPhase = vibratoPhase = 0.0f;
    gurgleLevel = gurgleTarget = 0.0f;
    gurgleCountdown = driftCountdown = controlCountdown = 0;
    drift = driftTarget = 0.0f;
    elapsed = 0.0f;
    envelope = 0.0f;
    releaseProgress = 0.0f;
    meanSquare = 0.25f;
    dcIn = dcOut = 0.0f;
    memo = ControlMemo{};
    active = true;
    releasing = false;
    autoReleased = false;
    oddCycle = false;

    updateControl (true);
    increment = targetIncrement;
}

void Voice::release() noexcept
{
    if (! oneShotAtStart)
        releasing = true;
}

void Voice::kill() noexcept
{
    active = false;
}

void Voice::updateSettings (const SoundSettings& soundSettings, float newModWheel) noexcept
{
    settings = soundSettings;
    modWheel = newModWheel;
}

void Voice::setPitchBend (float semitones) noexcept
{
    // NaN bends nothing.
    pitchBend = std::isfinite (semitones) ? std::clamp (semitones, -kMaxPitchBend, kMaxPitchBend) : 0.0f;
}

void Voice::setExpression (float pressure, float timbre) noexcept
{
    // Written so that NaN lands at rest.
    notePressure = pressure > 0.0f ? std::min (pressure, 1.0f) : 0.0f;
    noteTimbre = timbre > -1.0f ? std::min (timbre, 1.0f) : (timbre <= -1.0f ? -1.0f : 0.0f);
}

void Voice::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void Voice::updateControl (bool initial) noexcept
{
    rng = VoiceControl::update (ControlInput{ rng, releaseProgress }, initial).rng;
    tuneFilters();
}

ControlOutput Voice::controlUpdate (const ControlInput& input) noexcept
{
    return VoiceControl::update (input, false);
}

void Voice::tuneFilters() noexcept
{
    const float fs = sampleRate;
    throatFilter.setCoefficients (cutoffs.throat, damping::throat, fs);
    formant1Filter.setCoefficients (cutoffs.formant1, damping::formant1, fs);
    formant2Filter.setCoefficients (cutoffs.formant2, damping::formant2, fs);
    formant3Filter.setCoefficients (cutoffs.formant3, damping::formant3, fs);
    aspirationFilter.setCoefficients (cutoffs.aspiration, damping::aspiration, fs);
    burstFilter.setCoefficients (cutoffs.burst, damping::burst, fs);
    hissFilter.setCoefficients (cutoffs.hiss, damping::hiss, fs);
}

void Voice::startBubble (Bubble* slots, std::uint32_t& generator) const noexcept
{
    // The quietest slot; a later slot wins only when strictly quieter.
    Bubble* slot = &slots[0];
    for (int b = 1; b < 4; ++b)
        if (slots[b].amplitude < slot->amplitude)
            slot = &slots[b];

    const auto draw = [&generator]
    { return voicemath::toUnipolar<ScalarOps> (generator = voicemath::xorshiftStep<ScalarOps> (generator)); };
    const float frequency = (1300.0f * draw() + 380.0f) * std::exp2 (-0.5f * settings.throat);
    slot->increment = frequency / sampleRate;
    slot->phase = 0.0f;

    const float duration = 0.014f * draw() + 0.004f;
    slot->amplitude = (0.65f * draw() + 0.35f) * bubbleLevel;
    slot->decay = std::exp (-1.0f / (duration * sampleRate));
    slot->glide = std::exp2 (1.0f / (3.0f * duration * sampleRate)); // an octave up every three durations
}

float Voice::nextSample() noexcept
{
    if (! active)
        return 0.0f;

    if (controlCountdown-- <= 1)
    {
        updateControl (false);
        controlCountdown = controlInterval;
    }

    using Ops = ScalarOps;
    VoiceState& s = *this;

    // The voiced burp and its onset burst.
    float noise = 0.0f;
    float out = voicemath::voicedSound<Ops> (s, noise);

    // Fizz bubbles, then the hiss.
    if (voicemath::bubbleBirths<Ops> (s))
        startBubble (bubbles, rng);
    for (auto& bubble : bubbles)
        if (bubble.isSounding())
            out += voicemath::bubble<Ops> (bubble);

    out += voicemath::hiss<Ops> (s, noise);

    // The envelope ends the voice once its release has faded out.
    if (voicemath::envelope<Ops> (s))
        active = false;

    return voicemath::output<Ops> (s, out);
}

} // namespace schluerf
