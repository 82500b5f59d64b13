#include "engine/VoiceControl.h"

#include "engine/Formants.h"
#include "engine/TypeProfile.h"
#include "engine/VoiceMath.h"

#include <algorithm>
#include <cmath>

namespace schluerf
{

namespace
{
    /** A cutoff the filters can take: at least 10 Hz, at most 0.45 fs. */
    float usableCutoff (float hz, float fs) noexcept
    {
        return hz < 10.0f ? 10.0f : std::min (hz, 0.45f * fs);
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

ControlOutput VoiceControl::update (const ControlInput& input, bool initial) noexcept
{
    std::uint32_t rng = input.rng;
    const float fs = sampleRate;
    const float delta = static_cast<float> (controlInterval) / fs;

    if (fs != memo.sampleRate)
    {
        memo.sampleRate = fs;
        memo.gurgleCoef = 1.0f - std::exp (-1.0f / (0.008f * fs));
        memo.meanSquareCoef = 1.0f - std::exp (-1.0f / (0.05f * fs));
        memo.expressionCoef = 1.0f - std::exp (-delta / 0.01f);
    }

    // The note's own pressure and timbre: a note starts where they stand, and follows them with a
    // time constant of 10 ms, so that a jump, even across the whole range in one block, never
    // clicks.
    if (initial)
    {
        heardPressure = notePressure;
        heardTimbre = noteTimbre;
    }
    else
    {
        heardPressure += (notePressure - heardPressure) * memo.expressionCoef;
        heardTimbre += (noteTimbre - heardTimbre) * memo.expressionCoef;
    }

    // The knob sets the pressure at rest; the note's pressure takes it up to the top.
    const float p = settings.pressure + (1.0f - settings.pressure) * heardPressure;
    const float len = settings.length;
    const float r = settings.roughness;
    const float v = velocity;
    const float rp = input.releaseProgress;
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
        driftTarget = voicemath::toBipolar<ScalarOps> (rng = voicemath::xorshiftStep<ScalarOps> (rng));
        driftCountdown = static_cast<std::int32_t> (0.2f * fs * 0.0625f);
    }
    drift += (driftTarget - drift) * 0.02f;

    // A 5 Hz vibrato oscillator, stepped at control rate.
    vibratoPhase = voicemath::wrapPhase<ScalarOps> (vibratoPhase + 5.0f * delta);

    // Pitch: the burp scoops up from below, sags in the release, drifts and wobbles.
    const float scoop = (3.0f * p + 1.0f) * (0.5f * v + 0.5f) * fadeAfter (t, 0.06f);
    const float sag = 1.5f * rp * std::sqrt (rp);
    const float f0 = 440.0f * std::exp2 ((pitch + pitchBend - scoop + 0.1f * r * drift +
                                          0.9f * modWheel * std::sin (voicemath::twoPi * vibratoPhase) - sag - 69.0f) /
                                         12.0f);
    targetIncrement = f0 / fs < voicemath::maxIncrement ? f0 / fs : voicemath::maxIncrement;

    // Pulse shape: pressure shortens the open phase, roughness lengthens it; a pulse
    // lasts at least about 8 samples.
    const float o = 0.75f - 0.25f * p + 0.1f * r;
    const float a = o < 0.35f ? 0.35f : std::min (o, 0.9f);
    const float b = 8.0f * targetIncrement < 0.9f ? 8.0f * targetIncrement : 0.9f;
    closeEnd = std::max (a, b);
    openEnd = 0.62f * closeEnd;

    // Lowness: 1 at the pitch of note 36 and below, 0 at note 72 and above.
    const float x = (pitch - 36.0f) / 36.0f;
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
    // The note's timbre moves the vowel from the knob's setting towards U (down) or Ä (up), all
    // the way at either end of its range.
    const float timbreShift = heardTimbre * (heardTimbre > 0.0f ? 1.0f - settings.vowel : settings.vowel);
    const float vowelPosition = settings.vowel + timbreShift + 0.55f * opened;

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

    // Pressing a note harder swells it, by up to 5 dB.
    velocityGain = (0.35f + 0.65f * v * v) * (1.0f + 0.78f * heardPressure);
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

    return ControlOutput{ rng };
}

} // namespace schluerf
