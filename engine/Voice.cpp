#include "engine/Voice.h"

#include "engine/Formants.h"
#include "engine/TypeProfile.h"
#include "engine/Xorshift.h"

#include <algorithm>
#include <cmath>

namespace schluerf
{

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 6.28318530717959f;
    // A modulation depth at or below this leaves 1 - x * depth (x in 0..1) rounded to exactly 1.
    constexpr float negligibleDepth = 2.9802322e-8f; // 2^-25

    /** A cutoff the filters can take: at least 10 Hz, at most 0.45 fs. */
    float usableCutoff (float hz, float fs) noexcept
    {
        return hz < 10.0f ? 10.0f : std::min (hz, 0.45f * fs);
    }

    float wrapPhase (float phase) noexcept
    {
        return phase >= 1.0f ? phase - 1.0f : phase;
    }

    /** exp (-t / timeConstant): what is left of something that fades from 1. Once that is below the
        smallest normal float it is 0: nothing it scales can hear it, and the library's exp takes a
        slow path for results that small. */
    float fadeAfter (float t, float timeConstant) noexcept
    {
        const float x = -t / timeConstant;
        return x < -87.0f ? 0.0f : std::exp (x);
    }
} // namespace

std::uint32_t Voice::nextRandom() noexcept
{
    rng = xorshiftStep (rng);
    return rng;
}

float Voice::nextBipolar() noexcept
{
    return toBipolar (nextRandom());
}

float Voice::nextUnipolar() noexcept
{
    return toUnipolar (nextRandom());
}

void Voice::start (const NoteStart& noteStart, const SoundSettings& soundSettings) noexcept
{
    // The note's inputs. A host may start a note before it has told us the sample rate:
    // keep the last usable rate rather than divide by zero.
    if (noteStart.sampleRate > 0.0f && std::isfinite (noteStart.sampleRate))
        sampleRate = noteStart.sampleRate;

    pitchBend = pitchWheelToSemitones (noteStart.pitchWheel);
    modWheel = noteStart.modWheel;
    note = noteStart.note;
    velocity = noteStart.velocity < 0.0f ? 0.0f : std::min (noteStart.velocity, 1.0f);

    // The play mode is latched for the whole note.
    settings = soundSettings;
    oneShotAtStart = soundSettings.oneShot;

    // Seed: the first note on a voice depends on the key alone, later ones differ.
    std::uint32_t seed =
        noteStart.noteCounter * 0x9E3779B1u + static_cast<std::uint32_t> (noteStart.note) + 0x9E3779B2u;
    if (seed == 0)
        seed = 0x9E3779B9u;
    rng = xorshiftStep (seed);
    pulsePhase = 0.2f * toUnipolar (rng); // start somewhere in the first fifth of a period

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

void Voice::setPitchWheel (int position) noexcept
{
    pitchBend = pitchWheelToSemitones (position);
}

void Voice::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void Voice::updateControl (bool initial) noexcept
{
    updateControlValues (initial);
    tuneFilters();
}

void Voice::updateControlValues (bool initial) noexcept
{
    const float fs = sampleRate;
    const float delta = static_cast<float> (controlInterval) / fs;

    const float p = settings.pressure;
    const float len = settings.length;
    const float r = settings.roughness;
    const float v = velocity;
    const float rp = releaseProgress;
    const TypeProfile& profile = profileFor (settings.type);

    // Time moves on before the end test, so the end falls on the right control step.
    if (! initial)
        elapsed += delta;
    const float t = elapsed;

    // Length: from 7.99 s up a held note is endless; otherwise at least 0.2 s, at most 8 s.
    const bool endless = len >= kEndlessFrom && ! oneShotAtStart;
    const float effectiveLength = std::max (len > kEndlessLength ? kEndlessLength : len, 0.2f);

    if (! releasing && ! endless && t >= effectiveLength)
    {
        releasing = true;
        autoReleased = true;
    }

    // The pressure sinks over the burp: slowly and only a little when it is endless.
    const float pressureDecay =
        endless ? 1.0f - 0.15f * (1.0f - fadeAfter (t, 3.0f)) : 1.0f - 0.3f * std::min (t / effectiveLength, 1.0f);

    // Drift: a new random pitch target every 0.2 s, approached smoothly.
    if (driftCountdown-- < 2)
    {
        driftTarget = nextBipolar();
        driftCountdown = static_cast<std::int32_t> (0.2f * fs * 0.0625f);
    }
    drift += (driftTarget - drift) * 0.02f;

    // A 5 Hz vibrato oscillator, stepped at control rate.
    vibratoPhase = wrapPhase (vibratoPhase + 5.0f * delta);

    // Pitch: the burp scoops up from below, sags in the release, drifts and wobbles.
    const float scoop = (3.0f * p + 1.0f) * (0.5f * v + 0.5f) * fadeAfter (t, 0.06f);
    const float sag = 1.5f * rp * std::sqrt (rp);
    const float f0 = 440.0f * std::exp2 ((static_cast<float> (note) + pitchBend - scoop + 0.1f * r * drift +
                                          0.9f * modWheel * std::sin (twoPi * vibratoPhase) - sag - 69.0f) /
                                         12.0f);
    targetIncrement = f0 / fs < 0.45f ? f0 / fs : 0.45f;

    // Pulse shape: pressure shortens the open phase, roughness lengthens it; a pulse
    // lasts at least about 8 samples.
    const float o = 0.75f - 0.25f * p + 0.1f * r;
    const float a = o < 0.35f ? 0.35f : std::min (o, 0.9f);
    const float b = 8.0f * targetIncrement < 0.9f ? 8.0f * targetIncrement : 0.9f;
    closeEnd = std::max (a, b);
    openEnd = 0.62f * closeEnd;

    // Lowness: 1 at note 36 and below, 0 at note 72 and above.
    const float x = (static_cast<float> (note) - 36.0f) / 36.0f;
    const float lowness = x < 0.0f ? 1.0f : (x > 1.0f ? 0.0f : 1.0f - x);

    // Roughness: alternating periods, shimmer and jitter (less jitter on low keys).
    alternation = std::min (0.32f * r * profile.alternate, 0.3f);
    shimmerDepth = 0.4f * r * profile.rough;
    jitterDepth = 0.004f * r * profile.rough * (1.0f - 0.6f * lowness);

    // Breath and source brightness.
    noiseGain = (pressureDecay * p + 0.5f) * profile.noise * (r + 0.6f);
    const float d = (0.45f * pressureDecay * p + 0.25f) * profile.bright;
    derivativeMix = d < 0.0f ? 0.0f : (d > 0.85f ? 0.85f : d);

    // The mouth opens over the first few hundred milliseconds and closes in the release.
    const float opened = (1.0f - 0.5f * rp) * (1.0f - fadeAfter (t, 0.35f)) * settings.opening;
    const float vowelPosition = settings.vowel + 0.55f * opened;

    // Throat: a wide throat lowers the formants and deepens the resonance.
    if (settings.throat != memo.throat)
    {
        memo.throat = settings.throat;
        memo.throatScale = std::exp2 (-0.35f * settings.throat);
    }
    const float throatScale = memo.throatScale;
    throatMix = 0.25f * (settings.throat + 1.0f) + 0.9f * lowness + 0.25f;

    // Flutter: an early amplitude wobble that dies away quickly.
    flutterDepth = std::min (profile.flutter * (0.5f * p + 0.25f) * fadeAfter (t, 0.06f * r + 0.05f), 0.85f);
    flutterIncrement = std::min (std::max (4.0f, f0 / 3.0f), 26.0f + 6.0f * r) / fs;

    // Hiccup: only the Hickser chokes its sound periodically.
    hiccupDepth = profile.hiccup * (1.0f - 0.2f * lowness);
    hiccupIncrement = std::min (std::max (2.0f, f0 / 7.0f), 5.0f + 3.0f * p) / fs;

    // Fizz: gurgle, bubbles and hiss.
    const float z = profile.fizz * settings.fizz;
    gurgleDepth = std::min (0.35f * z, 0.85f);
    if (fs != memo.sampleRate)
    {
        memo.sampleRate = fs;
        memo.gurgleCoef = 1.0f - std::exp (-1.0f / (0.008f * fs));
        memo.meanSquareCoef = 1.0f - std::exp (-1.0f / (0.05f * fs));
    }
    gurgleCoef = memo.gurgleCoef;
    bubbleChance = (0.6f * p + 0.4f) * 14.0f * z / fs;
    bubbleLevel = 0.2f * (0.5f * v + 0.5f);
    hissGain = 0.05f * z;

    // Saturation drive and the noise burst at the onset.
    drive = 1.0f + 2.0f * p * v + 1.5f * r * profile.rough;
    if (drive != memo.drive)
    {
        memo.drive = drive;
        memo.driveCeiling = std::tanh (drive);
    }
    driveCeiling = memo.driveCeiling;
    burstLevel = 0.35f * p * v * fadeAfter (t, 0.03f);

    // Envelope speeds: a 35 ms attack at no pressure down to 6 ms at full pressure; the
    // release never faster than 0.1 s after an automatic end, 5 ms after a key release.
    attackIncrement = 1.0f / ((0.035f - 0.029f * p) * fs);
    const float releaseFloor = autoReleased ? 0.1f : 0.005f;
    const float tau = releaseFloor < settings.release / 3.0f ? settings.release / 3.0f : releaseFloor;
    if (tau * fs != memo.releaseSamples)
    {
        memo.releaseSamples = tau * fs;
        memo.releaseCoef = std::exp (-1.0f / (tau * fs));
    }
    releaseCoef = memo.releaseCoef;
    meanSquareCoef = memo.meanSquareCoef;

    velocityGain = 0.35f + 0.65f * v * v;
    decayGain = 0.7f + 0.3f * pressureDecay;

    // Formants, scaled by the throat and kept above the harmonics they would otherwise miss.
    const Formants vowelFormants = formantsFor (vowelPosition);
    const float f1 = std::max (vowelFormants.f1 * throatScale * (1.0f + 0.15f * opened), 1.05f * f0);
    const float f2 = std::max (vowelFormants.f2 * throatScale, 1.5f * f0);
    const float f3 = std::max (vowelFormants.f3 * throatScale, 2.2f * f0);
    const float ft = std::max (250.0f / throatScale, 1.8f * f0);

    cutoffs.throat = usableCutoff (ft, fs);
    cutoffs.formant1 = usableCutoff (f1, fs);
    cutoffs.formant2 = usableCutoff (f2, fs);
    cutoffs.formant3 = usableCutoff (f3, fs);
    cutoffs.aspiration = usableCutoff (2200.0f * profile.bright, fs);
    cutoffs.burst = std::min (0.45f * fs, 1800.0f);
    cutoffs.hiss = std::min (0.45f * fs, 5500.0f);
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

void Voice::startBubble() noexcept
{
    // The quietest slot; a later slot wins only when strictly quieter.
    Bubble* slot = &bubbles[0];
    for (auto& bubble : bubbles)
        if (bubble.amplitude < slot->amplitude)
            slot = &bubble;

    const float frequency = (1300.0f * nextUnipolar() + 380.0f) * std::exp2 (-0.5f * settings.throat);
    slot->increment = frequency / sampleRate;
    slot->phase = 0.0f;

    const float duration = 0.014f * nextUnipolar() + 0.004f;
    slot->amplitude = (0.65f * nextUnipolar() + 0.35f) * bubbleLevel;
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

    // Pitch glide towards the control value.
    increment += (targetIncrement - increment) * 0.08f;

    // Period clock: each new period gets its own loudness and length.
    pulsePhase += (1.0f + cycleJitter) * increment;
    if (pulsePhase >= 1.0f)
    {
        pulsePhase -= 1.0f;
        const float alternate = oddCycle ? 1.0f : 1.0f - alternation;
        oddCycle = ! oddCycle;
        cycleGain = alternate * (1.0f - nextUnipolar() * shimmerDepth);
        cycleJitter = jitterDepth * nextBipolar();
    }

    // Glottal pulse: a rising half cosine, a falling quarter cosine, then closed.
    const float phi = pulsePhase;
    float pulse = 0.0f;
    if (phi < openEnd)
        pulse = 0.5f - 0.5f * std::cos (pi * phi / openEnd);
    else if (phi < closeEnd)
        pulse = std::cos ((phi - openEnd) * (pi * 0.5f) / (closeEnd - openEnd));

    const float g = pulse * cycleGain;
    const float dg = (g - prevPulse) / std::max (1.0e-4f, increment) * 0.12f;
    prevPulse = g;

    // One noise value feeds breath, burst and hiss alike.
    const float noise = nextBipolar();

    // Breath noise, louder while the glottis is open.
    aspirationFilter.step (noise);
    const float breath = (0.2f + g) * aspirationFilter.low * noiseGain;

    // Vocal tract: the throat resonance and three vowel formants.
    const float vowelSource = (1.0f - derivativeMix) * g + derivativeMix * dg + breath;
    const float throatSource = g + breath;
    throatFilter.step (throatSource);
    formant1Filter.step (vowelSource);
    formant2Filter.step (vowelSource);
    formant3Filter.step (vowelSource);
    const float tract = throatMix * throatFilter.low + formant1Filter.bandPass() + 0.55f * formant2Filter.bandPass() +
                        0.25f * formant3Filter.bandPass();

    // Level control keeps the voiced sound near a constant loudness whatever the formants do.
    meanSquare += (tract * tract - meanSquare) * meanSquareCoef;
    const float agc = std::clamp (0.5f / std::sqrt (meanSquare + 1.0e-9f), 0.3f, 5.0f);

    // Flutter: a fast early wobble of the level. Once its depth has died down below half a
    // float step of 1 the factor rounds to exactly 1, so the cosine can be skipped.
    flutterPhase = wrapPhase (flutterPhase + flutterIncrement);
    float flutter = 1.0f;
    if (flutterDepth > negligibleDepth)
        flutter = 1.0f - (0.5f * std::cos (twoPi * flutterPhase) + 0.5f) * flutterDepth;

    // Hiccup: the sound is choked except near the top of each cycle (only the Hickser has depth).
    hiccupPhase = wrapPhase (hiccupPhase + hiccupIncrement);
    float hiccup = 1.0f;
    if (hiccupDepth > 0.0f)
    {
        const float h = 0.5f - 0.5f * std::cos (twoPi * hiccupPhase);
        hiccup = 1.0f - (1.0f - h * h) * hiccupDepth;
    }

    // Gurgle: a random level dip, retargeted every 20 to 70 ms.
    if (gurgleCountdown-- < 2)
    {
        const float w4 = nextUnipolar();
        gurgleTarget = w4 * w4;
        gurgleCountdown = static_cast<std::int32_t> ((0.05f * nextUnipolar() + 0.02f) * sampleRate);
    }
    gurgleLevel += (gurgleTarget - gurgleLevel) * gurgleCoef;
    const float gurgle = 1.0f - gurgleLevel * gurgleDepth;

    // Saturation, normalised so that full drive does not change the peak level.
    const float voiced = std::tanh (drive * tract * agc * flutter * hiccup * gurgle) / driveCeiling;

    // Onset burst: a short puff of low noise.
    burstFilter.step (noise);
    float out = voiced + burstFilter.low * burstLevel;

    // Fizz bubbles pop up at random.
    if (bubbleChance > nextUnipolar())
        startBubble();

    for (auto& bubble : bubbles)
    {
        if (! bubble.isSounding())
            continue;

        out += std::sin (twoPi * bubble.phase) * bubble.amplitude;
        bubble.phase = wrapPhase (bubble.phase + bubble.increment);
        bubble.increment = std::min (bubble.increment * bubble.glide, 0.45f);
        bubble.amplitude *= bubble.decay;
    }

    // Hiss: quiet, with sparse loud crackles.
    hissFilter.step (noise);
    const float hiss = hissFilter.bandPass() * hissGain;
    out += hiss * (nextUnipolar() < 0.02f ? 6.0f : 0.4f);

    // Envelope: linear attack, hold, exponential release; the sample that falls below
    // the threshold is still played.
    if (releasing)
    {
        envelope *= releaseCoef;
        releaseProgress += (1.0f - releaseProgress) * (1.0f - releaseCoef);
        if (envelope < 1.0e-4f)
            active = false;
    }
    else
    {
        envelope = std::min (envelope + attackIncrement, 1.0f);
    }

    out *= envelope * velocityGain * decayGain;

    // DC blocker.
    const float y = 0.9985f * dcOut + out - dcIn;
    dcIn = out;
    dcOut = y;
    return y;
}

} // namespace schluerf
