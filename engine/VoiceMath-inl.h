// The per-sample math of a burp voice, written once for both of the ways it runs: for one voice in
// plain floats (Voice, with ScalarOps) and for a group of voices in the lanes of SIMD vectors
// (VoiceBank, with its vector operations). Each stage below is one section of the sound; a caller
// runs them in order on a state that holds the values by the names used here: a VoiceState, or the
// bank's registers loaded from its lanes.
//
// Where one voice would branch, a stage computes both sides and selects, so that every lane of a
// vector takes its own side; the random generator moves on only where a draw is taken. The
// arithmetic is written in the order the golden renders were made with: keep it.
//
// This file has no include guard and includes nothing: VoiceMath.h includes it once into
// schluerf::voicemath for the scalar voice, and the voice bank once into each instruction set's
// namespace, so that the vector code is compiled for that instruction set.

// Every formula is inlined into its caller, where the state's values can stay in registers.
#ifndef SCHLUERF_MATH_INLINE
#define SCHLUERF_MATH_INLINE inline __attribute__ ((always_inline))
#endif

constexpr float pi = 3.14159265358979f;
constexpr float twoPi = 6.28318530717959f;

/** A modulation depth at or below this leaves 1 - x * depth (x in 0..1) rounded to exactly 1. */
constexpr float negligibleDepth = 2.9802322e-8f; // 2^-25

/** The fastest a pulse or a bubble may run, in cycles per sample. */
constexpr float maxIncrement = 0.45f;

/** Below this envelope level a released voice has ended. */
constexpr float endLevel = 1.0e-4f;

template <class Ops>
using Float = typename Ops::Float;

template <class Ops>
using Mask = typename Ops::Mask;

// The random generator every voice draws from.

/** One step of the 32-bit xorshift generator every voice draws its randomness from. */
template <class Ops>
SCHLUERF_MATH_INLINE typename Ops::Bits xorshiftStep (typename Ops::Bits x) noexcept
{
    x = x ^ Ops::template shiftLeft<13> (x);
    x = x ^ Ops::template shiftRight<17> (x);
    return x ^ Ops::template shiftLeft<5> (x);
}

/** A generator state as a value in [-1, 1): x * 2^-31 - 1. */
template <class Ops>
SCHLUERF_MATH_INLINE typename Ops::Float toBipolar (typename Ops::Bits x) noexcept
{
    return Ops::toFloat (x) * Ops::k (4.656612873077393e-10f) - Ops::k (1.0f);
}

/** A generator state as a value in [0, 1). */
template <class Ops>
SCHLUERF_MATH_INLINE typename Ops::Float toUnipolar (typename Ops::Bits x) noexcept
{
    return Ops::k (0.5f) * toBipolar<Ops> (x) + Ops::k (0.5f);
}

// The state-variable filter: two integrators with trapezoidal integration.

/** One step of a two-integrator state-variable filter with trapezoidal integration: the filter's
    integrator states s1, s2 move on, and its band-pass and low-pass outputs are written.
    band = a1 s1 + a2 (x - s2) and low = s2 + a2 s1 + a3 (x - s2), in multiply-adds: one voice
    rounds each product and sum, the lanes fuse them where the instruction set can. */
template <class Ops>
SCHLUERF_MATH_INLINE void svfStep (Float<Ops>& s1, Float<Ops>& s2, Float<Ops> a1, Float<Ops> a2, Float<Ops> a3,
                                   Float<Ops> x, Float<Ops>& band, Float<Ops>& low) noexcept
{
    const auto d = x - s2;
    band = Ops::mulAdd (a1, s1, a2 * d);
    low = Ops::mulAdd (a3, d, Ops::mulAdd (a2, s1, s2));
    s1 = band + band - s1;
    s2 = low + low - s2;
}

/** The filter's coefficients from g = tan (pi * cutoff / rate) and its damping (1/Q). */
template <class Ops>
SCHLUERF_MATH_INLINE void svfCoefficients (typename Ops::Float g, typename Ops::Float damping, typename Ops::Float& a1,
                                           typename Ops::Float& a2, typename Ops::Float& a3) noexcept
{
    a1 = Ops::k (1.0f) / (Ops::k (1.0f) + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
}

/** The angle whose tangent tunes the filter to a cutoff. */
template <class Ops>
SCHLUERF_MATH_INLINE typename Ops::Float svfAngle (typename Ops::Float cutoff, typename Ops::Float sampleRate) noexcept
{
    return Ops::k (pi) * cutoff / sampleRate;
}

/** Moves the generator on and returns its new state. */
template <class Ops>
SCHLUERF_MATH_INLINE typename Ops::Bits nextRandom (typename Ops::Bits& rng) noexcept
{
    rng = xorshiftStep<Ops> (rng);
    return rng;
}

template <class Ops>
SCHLUERF_MATH_INLINE Float<Ops> wrapPhase (Float<Ops> phase) noexcept
{
    const auto one = Ops::k (1.0f);
    return Ops::select (phase >= one, phase - one, phase);
}

/** Source: the pitch glides towards its target, the period clock runs, each new period gets its
    own loudness and length, and the glottis opens and closes: a rising half cosine, a falling
    quarter cosine, then closed. Returns the glottal pulse. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> glottalPulse (State& s) noexcept
{
    const auto one = Ops::k (1.0f);

    s.increment = s.increment + (s.targetIncrement - s.increment) * Ops::k (0.08f);

    s.pulsePhase = s.pulsePhase + (one + s.cycleJitter) * s.increment;
    const auto newPeriod = s.pulsePhase >= one;
    if (Ops::any (newPeriod))
    {
        s.pulsePhase = Ops::select (newPeriod, s.pulsePhase - one, s.pulsePhase);
        const auto alternate = Ops::select (s.oddCycle, one, one - s.alternation);
        s.oddCycle = Ops::flipWhere (s.oddCycle, newPeriod);

        const auto first = xorshiftStep<Ops> (s.rng);
        const auto second = xorshiftStep<Ops> (first);
        s.rng = Ops::select (newPeriod, second, s.rng);
        s.cycleGain =
            Ops::select (newPeriod, alternate * (one - toUnipolar<Ops> (first) * s.shimmerDepth), s.cycleGain);
        s.cycleJitter = Ops::select (newPeriod, s.jitterDepth * toBipolar<Ops> (second), s.cycleJitter);
    }

    const auto phi = s.pulsePhase;
    const auto opening = phi < s.openEnd;
    const auto closing = phi < s.closeEnd;
    const auto angle = Ops::select (opening, Ops::k (pi) * phi / s.openEnd,
                                    (phi - s.openEnd) * Ops::k (pi * 0.5f) / (s.closeEnd - s.openEnd));
    const auto cosine = Ops::cos (angle);
    const auto pulse = Ops::select (opening, Ops::k (0.5f) - Ops::k (0.5f) * cosine, Ops::zeroUnless (closing, cosine));
    return pulse * s.cycleGain;
}

/** The pulse's slope, scaled to the pitch: the brighter part of the source. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> pulseSlope (State& s, Float<Ops> pulse) noexcept
{
    const auto slope = (pulse - s.prevPulse) / Ops::max (Ops::k (1.0e-4f), s.increment) * Ops::k (0.12f);
    s.prevPulse = pulse;
    return slope;
}

/** The noise value that breath, burst and hiss share this sample. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> noise (State& s) noexcept
{
    return toBipolar<Ops> (nextRandom<Ops> (s.rng));
}

/** Filters: breath noise, louder while the glottis is open, and the vocal tract: the throat
    resonance and three vowel formants. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> vocalTract (State& s, Float<Ops> pulse, Float<Ops> slope,
                                            Float<Ops> noiseValue) noexcept
{
    s.aspirationFilter.step (noiseValue);
    const auto breath = (Ops::k (0.2f) + pulse) * s.aspirationFilter.low * s.noiseGain;

    const auto vowelSource = (Ops::k (1.0f) - s.derivativeMix) * pulse + s.derivativeMix * slope + breath;
    s.throatFilter.step (pulse + breath);
    s.formant1Filter.step (vowelSource);
    s.formant2Filter.step (vowelSource);
    s.formant3Filter.step (vowelSource);

    // Band-pass outputs scaled by their damping have unity gain at the cutoff.
    return s.throatMix * s.throatFilter.low + Ops::k (damping::formant1) * s.formant1Filter.band +
           Ops::k (0.55f) * (Ops::k (damping::formant2) * s.formant2Filter.band) +
           Ops::k (0.25f) * (Ops::k (damping::formant3) * s.formant3Filter.band);
}

/** The level changes that shape the voiced sound before it saturates. */
template <class Ops>
struct Modulation
{
    Float<Ops> agc, flutter, hiccup, gurgle;
};

/** Modulation: a level control keeps the voiced sound near a constant loudness whatever the
    formants do; flutter is a fast early wobble of the level, exactly 1 once its depth has died
    away; the hiccup chokes the sound except near the top of each cycle (only the Hickser has
    depth); the gurgle is a random level dip, retargeted every 20 to 70 ms. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Modulation<Ops> modulation (State& s, Float<Ops> tract) noexcept
{
    const auto one = Ops::k (1.0f);
    const auto half = Ops::k (0.5f);
    Modulation<Ops> m{ one, one, one, one };

    s.meanSquare = s.meanSquare + (tract * tract - s.meanSquare) * s.meanSquareCoef;
    m.agc = Ops::min (Ops::max (half / Ops::sqrt (s.meanSquare + Ops::k (1.0e-9f)), Ops::k (0.3f)), Ops::k (5.0f));

    s.flutterPhase = wrapPhase<Ops> (s.flutterPhase + s.flutterIncrement);
    const auto flutters = s.flutterDepth > Ops::k (negligibleDepth);
    if (Ops::any (flutters))
        m.flutter = Ops::select (
            flutters, one - (half * Ops::cos (Ops::k (twoPi) * s.flutterPhase) + half) * s.flutterDepth, one);

    s.hiccupPhase = wrapPhase<Ops> (s.hiccupPhase + s.hiccupIncrement);
    const auto hiccups = s.hiccupDepth > Ops::k (0.0f);
    if (Ops::any (hiccups))
    {
        const auto h = half - half * Ops::cos (Ops::k (twoPi) * s.hiccupPhase);
        m.hiccup = Ops::select (hiccups, one - (one - h * h) * s.hiccupDepth, one);
    }

    const auto retarget = Ops::below (s.gurgleCountdown, 2);
    s.gurgleCountdown = s.gurgleCountdown - Ops::k (1);
    if (Ops::any (retarget))
    {
        const auto first = xorshiftStep<Ops> (s.rng);
        const auto second = xorshiftStep<Ops> (first);
        s.rng = Ops::select (retarget, second, s.rng);
        const auto w4 = toUnipolar<Ops> (first);
        s.gurgleTarget = Ops::select (retarget, w4 * w4, s.gurgleTarget);
        const auto seconds = Ops::k (0.05f) * toUnipolar<Ops> (second) + Ops::k (0.02f);
        s.gurgleCountdown = Ops::select (retarget, Ops::truncate (seconds * s.sampleRate), s.gurgleCountdown);
    }
    s.gurgleLevel = s.gurgleLevel + (s.gurgleTarget - s.gurgleLevel) * s.gurgleCoef;
    m.gurgle = one - s.gurgleLevel * s.gurgleDepth;
    return m;
}

/** Saturation, normalised so that full drive does not change the peak level. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> saturation (const State& s, Float<Ops> tract, const Modulation<Ops>& m) noexcept
{
    return Ops::tanh (s.drive * tract * m.agc * m.flutter * m.hiccup * m.gurgle) / s.driveCeiling;
}

/** Onset burst: a short puff of low noise. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> burst (State& s, Float<Ops> noiseValue) noexcept
{
    s.burstFilter.step (noiseValue);
    return s.burstFilter.low * s.burstLevel;
}

/** The voiced burp with its onset burst, section by section: the source, the vocal tract, the
    level's modulation and the saturation. `noiseValue` gets this sample's noise, which the hiss
    shares. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> voicedSound (State& s, Float<Ops>& noiseValue) noexcept
{
    const auto pulse = glottalPulse<Ops> (s);
    const auto slope = pulseSlope<Ops> (s, pulse);
    noiseValue = noise<Ops> (s);

    const auto tract = vocalTract<Ops> (s, pulse, slope, noiseValue);
    const auto levels = modulation<Ops> (s, tract);
    return saturation<Ops> (s, tract, levels) + burst<Ops> (s, noiseValue);
}

/** Fizz bubbles pop up at random: where one is born this sample. A birth is rare; the voice's
    own code sets the bubble up. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Mask<Ops> bubbleBirths (State& s) noexcept
{
    return s.bubbleChance > toUnipolar<Ops> (nextRandom<Ops> (s.rng));
}

/** One bubble's sample: a sine whose pitch glides up while it decays; silent slots stay as
    they are. */
template <class Ops, class BubbleState>
SCHLUERF_MATH_INLINE Float<Ops> bubble (BubbleState& b) noexcept
{
    const auto sounding = b.amplitude >= Ops::k (Bubble::silence);
    const auto sample = Ops::zeroUnless (sounding, Ops::sin (Ops::k (twoPi) * b.phase) * b.amplitude);
    b.phase = Ops::select (sounding, wrapPhase<Ops> (b.phase + b.increment), b.phase);
    b.increment = Ops::select (sounding, Ops::min (b.increment * b.glide, Ops::k (maxIncrement)), b.increment);
    b.amplitude = Ops::select (sounding, b.amplitude * b.decay, b.amplitude);
    return sample;
}

/** Hiss: quiet, with sparse loud crackles. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> hiss (State& s, Float<Ops> noiseValue) noexcept
{
    s.hissFilter.step (noiseValue);
    const auto level = Ops::k (damping::hiss) * s.hissFilter.band * s.hissGain;
    const auto crackles = toUnipolar<Ops> (nextRandom<Ops> (s.rng)) < Ops::k (0.02f);
    return level * Ops::select (crackles, Ops::k (6.0f), Ops::k (0.4f));
}

/** Envelope: linear attack, hold, exponential release. Returns where the voice has ended: the
    sample that falls below the end level is still played. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Mask<Ops> envelope (State& s) noexcept
{
    const auto one = Ops::k (1.0f);
    s.envelope = Ops::select (s.releasing, s.envelope * s.releaseCoef, Ops::min (s.envelope + s.attackIncrement, one));
    s.releaseProgress = Ops::select (s.releasing, s.releaseProgress + (one - s.releaseProgress) * (one - s.releaseCoef),
                                     s.releaseProgress);
    return Ops::both (s.releasing, s.envelope < Ops::k (endLevel));
}

/** The sound at the envelope's level, through the DC blocker. */
template <class Ops, class State>
SCHLUERF_MATH_INLINE Float<Ops> output (State& s, Float<Ops> sound) noexcept
{
    const auto level = sound * (s.envelope * s.velocityGain * s.decayGain);
    const auto y = Ops::k (0.9985f) * s.dcOut + level - s.dcIn;
    s.dcIn = level;
    s.dcOut = y;
    return y;
}
