// The voice bank: the bookkeeping of its lanes, and the lane-parallel step, compiled once per
// instruction set by Highway and chosen when the program runs.
//
// This file is built without contracting multiplies and adds into fused ones: the period clock,
// the envelope and the bubbles decide when random numbers are drawn and when a note ends, and
// those decisions must round exactly as the scalar voice's do, or a lane drifts away from it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/VoiceBank.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "engine/VoiceBank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// This file is compiled once per instruction set; what stands outside the per-target namespace
// must be defined only once.
#ifndef SCHLUERF_VOICE_BANK_STEP_ONCE
#define SCHLUERF_VOICE_BANK_STEP_ONCE
namespace schluerf
{
/** What the lane-parallel step may touch inside a bank. */
struct VoiceBankStep
{
    static VoiceBank::Lanes& lanes (VoiceBank& bank) noexcept { return bank.state; }
    static const Voice& voice (const VoiceBank& bank, int lane) noexcept { return bank.voices[lane]; }
    static void controlStep (VoiceBank& bank, int lane) noexcept { bank.controlStep (lane); }
    static void bubbleBirth (VoiceBank& bank, int lane) noexcept { bank.bubbleBirth (lane); }
    static void endedAt (VoiceBank& bank, int lane, int sample) noexcept { bank.endSample[lane] = sample; }
};
} // namespace schluerf
#endif

HWY_BEFORE_NAMESPACE();
namespace schluerf
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

    using FloatTag = hn::ScalableTag<float>;
    using IntTag = hn::RebindToSigned<FloatTag>;
    using UintTag = hn::RebindToUnsigned<FloatTag>;
    using FloatVec = hn::Vec<FloatTag>;
    using UintVec = hn::Vec<UintTag>;
    using FloatMask = hn::Mask<FloatTag>;

    constexpr float pi = 3.14159265358979f;
    constexpr float twoPi = 6.28318530717959f;
    constexpr float negligibleDepth = 2.9802322e-8f; // as in the scalar voice

    /** One step of every lane's xorshift generator. */
    HWY_INLINE UintVec xorshiftStep (UintVec x)
    {
        x = hn::Xor (x, hn::ShiftLeft<13> (x));
        x = hn::Xor (x, hn::ShiftRight<17> (x));
        return hn::Xor (x, hn::ShiftLeft<5> (x));
    }

    /** Generator states as values in [-1, 1), rounded exactly as the scalar conversion: the upper and
        lower 16 bits convert exactly, and their sum rounds once. */
    HWY_INLINE FloatVec toBipolar (FloatTag d, UintVec x)
    {
        const IntTag di;
        const auto high = hn::ConvertTo (d, hn::BitCast (di, hn::ShiftRight<16> (x)));
        const auto low = hn::ConvertTo (d, hn::BitCast (di, hn::And (x, hn::Set (UintTag(), 0xffffu))));
        const auto value = hn::Add (hn::Mul (high, hn::Set (d, 65536.0f)), low);
        return hn::Sub (hn::Mul (value, hn::Set (d, 4.656612873077393e-10f)), hn::Set (d, 1.0f));
    }

    HWY_INLINE FloatVec toUnipolar (FloatTag d, UintVec x)
    {
        return hn::Add (hn::Mul (hn::Set (d, 0.5f), toBipolar (d, x)), hn::Set (d, 0.5f));
    }

    HWY_INLINE FloatVec wrapPhase (FloatTag d, FloatVec phase)
    {
        const auto one = hn::Set (d, 1.0f);
        return hn::IfThenElse (hn::Ge (phase, one), hn::Sub (phase, one), phase);
    }

    /** The lanes' state-variable filter number `f`, loaded for one step and stored back after it. */
    struct FilterLanes
    {
        float* s1;
        float* s2;
        const float* a1;
        const float* a2;
        const float* a3;
        FloatVec band, low;

        FilterLanes (VoiceBank::Lanes& lanes, int f, int offset)
            : s1 (lanes.s1[f] + offset)
            , s2 (lanes.s2[f] + offset)
            , a1 (lanes.a1[f] + offset)
            , a2 (lanes.a2[f] + offset)
            , a3 (lanes.a3[f] + offset)
        {
        }

        HWY_INLINE void step (FloatTag d, FloatVec x)
        {
            const auto state1 = hn::Load (d, s1);
            const auto state2 = hn::Load (d, s2);
            const auto coef2 = hn::Load (d, a2);
            const auto diff = hn::Sub (x, state2);
            band = hn::MulAdd (hn::Load (d, a1), state1, hn::Mul (coef2, diff));
            low = hn::Add (state2, hn::MulAdd (coef2, state1, hn::Mul (hn::Load (d, a3), diff)));
            hn::Store (hn::Sub (hn::Add (band, band), state1), d, s1);
            hn::Store (hn::Sub (hn::Add (low, low), state2), d, s2);
        }
    };

    /** Tunes the throat and formant filters of the lanes whose control update came due: the four
        tangents of every such lane at once, at most eight values to a vector (rarely more are due). */
    void tuneMovingFilters (VoiceBank& bank, const int* dueLanes, int numDue)
    {
        const hn::CappedTag<float, 8> d;
        const int n = static_cast<int> (hn::Lanes (d));
        constexpr int movingFilters = 4;
        static constexpr float dampings[movingFilters] = { damping::throat, damping::formant1, damping::formant2,
                                                           damping::formant3 };

        constexpr int maxValues = VoiceBank::capacity * movingFilters;
        alignas (64) float angle[maxValues];
        alignas (64) float dampingOf[maxValues];
        alignas (64) float a1[maxValues];
        alignas (64) float a2[maxValues];
        alignas (64) float a3[maxValues];

        const int numValues = numDue * movingFilters;
        for (int i = 0; i < numDue; ++i)
        {
            const auto& state = VoiceBankStep::voice (bank, dueLanes[i]).state();
            const float cutoffs[movingFilters] = { state.cutoffs.throat, state.cutoffs.formant1, state.cutoffs.formant2,
                                                   state.cutoffs.formant3 };
            for (int f = 0; f < movingFilters; ++f)
            {
                angle[i * movingFilters + f] = pi * cutoffs[f] / state.sampleRate;
                dampingOf[i * movingFilters + f] = dampings[f];
            }
        }
        for (int i = numValues; i < (numValues + n - 1) / n * n; ++i)
            angle[i] = dampingOf[i] = 0.0f;

        const auto one = hn::Set (d, 1.0f);
        for (int i = 0; i < numValues; i += n)
        {
            const auto x = hn::Load (d, angle + i);
            const auto g = hn::Div (hn::Sin (d, x), hn::Cos (d, x));
            const auto coef1 = hn::Div (one, hn::Add (one, hn::Mul (g, hn::Add (g, hn::Load (d, dampingOf + i)))));
            const auto coef2 = hn::Mul (g, coef1);
            hn::Store (coef1, d, a1 + i);
            hn::Store (coef2, d, a2 + i);
            hn::Store (hn::Mul (g, coef2), d, a3 + i);
        }

        auto& lanes = VoiceBankStep::lanes (bank);
        for (int i = 0; i < numDue; ++i)
            for (int f = 0; f < movingFilters; ++f)
            {
                const int lane = dueLanes[i];
                lanes.a1[f][lane] = a1[i * movingFilters + f];
                lanes.a2[f][lane] = a2[i * movingFilters + f];
                lanes.a3[f][lane] = a3[i * movingFilters + f];
            }
    }

    /** Lanes [offset, offset + lanes) where a mask is set, as bits from bit 0 upwards. */
    HWY_INLINE std::uint32_t maskBits (FloatTag d, FloatMask mask)
    {
        std::uint8_t bytes[8] = {};
        hn::StoreMaskBits (d, mask, bytes);
        std::uint32_t bits = 0;
        std::memcpy (&bits, bytes, sizeof (bits));
        return bits & static_cast<std::uint32_t> ((std::uint64_t{ 1 } << hn::Lanes (d)) - 1);
    }

    /** Counts down to the control updates of the lanes [offset, offset + lanes), every 16 samples of
        each voice, each at its own time, and runs those that fall due now; adds their lanes to
        `dueLanes`, whose throat and formant filters then need tuning. */
    HWY_INLINE void runDueControlSteps (VoiceBank& bank, int offset, int* dueLanes, int& numDue)
    {
        const FloatTag d;
        const IntTag di;
        auto& lanes = VoiceBankStep::lanes (bank);

        const auto active = hn::Gt (hn::Load (d, lanes.active + offset), hn::Zero (d));
        const auto countdown = hn::Load (di, lanes.controlCountdown + offset);
        const auto due = hn::And (hn::RebindMask (d, hn::Lt (countdown, hn::Set (di, 2))), active);
        hn::Store (hn::IfThenElse (hn::RebindMask (di, due), hn::Set (di, Voice::controlInterval),
                                   hn::Sub (countdown, hn::Set (di, 1))),
                   di, lanes.controlCountdown + offset);
        if (hn::AllFalse (d, due))
            return;

        for (auto bits = maskBits (d, due); bits != 0; bits &= bits - 1)
        {
            const int lane = offset + __builtin_ctz (bits);
            VoiceBankStep::controlStep (bank, lane);
            dueLanes[numDue++] = lane;
        }
    }

    /** One sample of the lanes [offset, offset + lanes): the scalar voice's nextSample(), lane by lane
        at once. Returns the lanes that ended, as bits from bit 0 upwards. */
    HWY_INLINE std::uint32_t stepLanes (VoiceBank& bank, int offset, float* out)
    {
        const FloatTag d;
        const IntTag di;
        const UintTag du;
        auto& lanes = VoiceBankStep::lanes (bank);

        const auto zero = hn::Zero (d);
        const auto one = hn::Set (d, 1.0f);
        const auto half = hn::Set (d, 0.5f);
        const auto active = hn::Gt (hn::Load (d, lanes.active + offset), zero);

        auto rng = hn::Load (du, lanes.rng + offset);

        // Pitch glide towards the control value.
        auto increment = hn::Load (d, lanes.increment + offset);
        increment = hn::Add (
            increment, hn::Mul (hn::Sub (hn::Load (d, lanes.targetIncrement + offset), increment), hn::Set (d, 0.08f)));
        hn::Store (increment, d, lanes.increment + offset);

        // Period clock: each new period gets its own loudness and length.
        auto phase = hn::Add (hn::Load (d, lanes.pulsePhase + offset),
                              hn::Mul (hn::Add (one, hn::Load (d, lanes.cycleJitter + offset)), increment));
        const auto newPeriod = hn::Ge (phase, one);
        auto cycleGain = hn::Load (d, lanes.cycleGain + offset);
        if (! hn::AllFalse (d, newPeriod))
        {
            phase = hn::IfThenElse (newPeriod, hn::Sub (phase, one), phase);
            const auto odd = hn::Load (d, lanes.oddCycle + offset);
            const auto oddMask = hn::Gt (odd, zero);
            const auto alternate =
                hn::IfThenElse (oddMask, one, hn::Sub (one, hn::Load (d, lanes.alternation + offset)));
            hn::Store (hn::IfThenElse (newPeriod, hn::Sub (one, odd), odd), d, lanes.oddCycle + offset);

            const auto first = xorshiftStep (rng);
            const auto second = xorshiftStep (first);
            rng = hn::IfThenElse (hn::RebindMask (du, newPeriod), second, rng);
            cycleGain = hn::IfThenElse (
                newPeriod,
                hn::Mul (alternate,
                         hn::Sub (one, hn::Mul (toUnipolar (d, first), hn::Load (d, lanes.shimmerDepth + offset)))),
                cycleGain);
            hn::Store (cycleGain, d, lanes.cycleGain + offset);
            const auto jitter = hn::Mul (hn::Load (d, lanes.jitterDepth + offset), toBipolar (d, second));
            hn::Store (hn::IfThenElse (newPeriod, jitter, hn::Load (d, lanes.cycleJitter + offset)), d,
                       lanes.cycleJitter + offset);
        }
        hn::Store (phase, d, lanes.pulsePhase + offset);

        // Glottal pulse: a rising half cosine, a falling quarter cosine, then closed.
        const auto openEnd = hn::Load (d, lanes.openEnd + offset);
        const auto closeEnd = hn::Load (d, lanes.closeEnd + offset);
        const auto opening = hn::Lt (phase, openEnd);
        const auto closing = hn::Lt (phase, closeEnd);
        const auto angle = hn::IfThenElse (
            opening, hn::Div (hn::Mul (hn::Set (d, pi), phase), openEnd),
            hn::Div (hn::Mul (hn::Sub (phase, openEnd), hn::Set (d, pi * 0.5f)), hn::Sub (closeEnd, openEnd)));
        const auto cosine = hn::Cos (d, angle);
        const auto pulse =
            hn::IfThenElse (opening, hn::Sub (half, hn::Mul (half, cosine)), hn::IfThenElseZero (closing, cosine));

        const auto g = hn::Mul (pulse, cycleGain);
        const auto prevPulse = hn::Load (d, lanes.prevPulse + offset);
        const auto dg =
            hn::Mul (hn::Div (hn::Sub (g, prevPulse), hn::Max (hn::Set (d, 1.0e-4f), increment)), hn::Set (d, 0.12f));
        hn::Store (g, d, lanes.prevPulse + offset);

        // One noise value feeds breath, burst and hiss alike.
        rng = xorshiftStep (rng);
        const auto noise = toBipolar (d, rng);

        // Breath noise, louder while the glottis is open.
        FilterLanes aspiration (lanes, 4, offset);
        aspiration.step (d, noise);
        const auto breath =
            hn::Mul (hn::Mul (hn::Add (hn::Set (d, 0.2f), g), aspiration.low), hn::Load (d, lanes.noiseGain + offset));

        // Vocal tract: the throat resonance and three vowel formants.
        const auto derivativeMix = hn::Load (d, lanes.derivativeMix + offset);
        const auto vowelSource =
            hn::Add (hn::Add (hn::Mul (hn::Sub (one, derivativeMix), g), hn::Mul (derivativeMix, dg)), breath);
        FilterLanes throat (lanes, 0, offset);
        FilterLanes formant1 (lanes, 1, offset);
        FilterLanes formant2 (lanes, 2, offset);
        FilterLanes formant3 (lanes, 3, offset);
        throat.step (d, hn::Add (g, breath));
        formant1.step (d, vowelSource);
        formant2.step (d, vowelSource);
        formant3.step (d, vowelSource);
        const auto tract =
            hn::Add (hn::Add (hn::Add (hn::Mul (hn::Load (d, lanes.throatMix + offset), throat.low),
                                       hn::Mul (hn::Set (d, damping::formant1), formant1.band)),
                              hn::Mul (hn::Set (d, 0.55f), hn::Mul (hn::Set (d, damping::formant2), formant2.band))),
                     hn::Mul (hn::Set (d, 0.25f), hn::Mul (hn::Set (d, damping::formant3), formant3.band)));

        // Level control keeps the voiced sound near a constant loudness whatever the formants do.
        auto meanSquare = hn::Load (d, lanes.meanSquare + offset);
        meanSquare = hn::Add (meanSquare, hn::Mul (hn::Sub (hn::Mul (tract, tract), meanSquare),
                                                   hn::Load (d, lanes.meanSquareCoef + offset)));
        hn::Store (meanSquare, d, lanes.meanSquare + offset);
        const auto agc =
            hn::Min (hn::Max (hn::Div (half, hn::Sqrt (hn::Add (meanSquare, hn::Set (d, 1.0e-9f)))), hn::Set (d, 0.3f)),
                     hn::Set (d, 5.0f));

        // Flutter: a fast early wobble of the level, exactly 1 once its depth has died away.
        const auto flutterPhase = wrapPhase (
            d, hn::Add (hn::Load (d, lanes.flutterPhase + offset), hn::Load (d, lanes.flutterIncrement + offset)));
        hn::Store (flutterPhase, d, lanes.flutterPhase + offset);
        const auto flutterDepth = hn::Load (d, lanes.flutterDepth + offset);
        const auto flutters = hn::Gt (flutterDepth, hn::Set (d, negligibleDepth));
        auto flutter = one;
        if (! hn::AllFalse (d, flutters))
        {
            const auto wobble = hn::Add (hn::Mul (half, hn::Cos (d, hn::Mul (hn::Set (d, twoPi), flutterPhase))), half);
            flutter = hn::IfThenElse (flutters, hn::Sub (one, hn::Mul (wobble, flutterDepth)), one);
        }

        // Hiccup: the sound is choked except near the top of each cycle (only the Hickser has depth).
        const auto hiccupPhase = wrapPhase (
            d, hn::Add (hn::Load (d, lanes.hiccupPhase + offset), hn::Load (d, lanes.hiccupIncrement + offset)));
        hn::Store (hiccupPhase, d, lanes.hiccupPhase + offset);
        const auto hiccupDepth = hn::Load (d, lanes.hiccupDepth + offset);
        const auto hiccups = hn::Gt (hiccupDepth, zero);
        auto hiccup = one;
        if (! hn::AllFalse (d, hiccups))
        {
            const auto h = hn::Sub (half, hn::Mul (half, hn::Cos (d, hn::Mul (hn::Set (d, twoPi), hiccupPhase))));
            hiccup = hn::IfThenElse (hiccups, hn::Sub (one, hn::Mul (hn::Sub (one, hn::Mul (h, h)), hiccupDepth)), one);
        }

        // Gurgle: a random level dip, retargeted every 20 to 70 ms.
        const auto gurgleCountdown = hn::Load (di, lanes.gurgleCountdown + offset);
        const auto retarget = hn::RebindMask (d, hn::Lt (gurgleCountdown, hn::Set (di, 2)));
        auto nextCountdown = hn::Sub (gurgleCountdown, hn::Set (di, 1));
        auto gurgleTarget = hn::Load (d, lanes.gurgleTarget + offset);
        if (! hn::AllFalse (d, retarget))
        {
            const auto first = xorshiftStep (rng);
            const auto second = xorshiftStep (first);
            rng = hn::IfThenElse (hn::RebindMask (du, retarget), second, rng);
            const auto w4 = toUnipolar (d, first);
            gurgleTarget = hn::IfThenElse (retarget, hn::Mul (w4, w4), gurgleTarget);
            hn::Store (gurgleTarget, d, lanes.gurgleTarget + offset);
            const auto seconds = hn::Add (hn::Mul (hn::Set (d, 0.05f), toUnipolar (d, second)), hn::Set (d, 0.02f));
            const auto samples = hn::ConvertTo (di, hn::Mul (seconds, hn::Load (d, lanes.sampleRate + offset)));
            nextCountdown = hn::IfThenElse (hn::RebindMask (di, retarget), samples, nextCountdown);
        }
        hn::Store (nextCountdown, di, lanes.gurgleCountdown + offset);
        auto gurgleLevel = hn::Load (d, lanes.gurgleLevel + offset);
        gurgleLevel = hn::Add (gurgleLevel,
                               hn::Mul (hn::Sub (gurgleTarget, gurgleLevel), hn::Load (d, lanes.gurgleCoef + offset)));
        hn::Store (gurgleLevel, d, lanes.gurgleLevel + offset);
        const auto gurgle = hn::Sub (one, hn::Mul (gurgleLevel, hn::Load (d, lanes.gurgleDepth + offset)));

        // Saturation, normalised so that full drive does not change the peak level.
        const auto driven = hn::Mul (
            hn::Mul (hn::Mul (hn::Mul (hn::Mul (hn::Load (d, lanes.drive + offset), tract), agc), flutter), hiccup),
            gurgle);
        const auto voiced = hn::Div (hn::Tanh (d, driven), hn::Load (d, lanes.driveCeiling + offset));

        // Onset burst: a short puff of low noise.
        FilterLanes burst (lanes, 5, offset);
        burst.step (d, noise);
        auto sample = hn::Add (voiced, hn::Mul (burst.low, hn::Load (d, lanes.burstLevel + offset)));

        // Fizz bubbles pop up at random; a new one is rare and is set up by the lane's own voice.
        rng = xorshiftStep (rng);
        const auto births = hn::And (hn::Gt (hn::Load (d, lanes.bubbleChance + offset), toUnipolar (d, rng)), active);
        if (! hn::AllFalse (d, births))
        {
            hn::Store (rng, du, lanes.rng + offset);
            for (auto bits = maskBits (d, births); bits != 0; bits &= bits - 1)
                VoiceBankStep::bubbleBirth (bank, offset + __builtin_ctz (bits));
            rng = hn::Load (du, lanes.rng + offset);
        }

        for (int b = 0; b < VoiceBank::Lanes::numBubbles; ++b)
        {
            auto amplitude = hn::Load (d, lanes.bubbleAmplitude[b] + offset);
            const auto sounding = hn::Ge (amplitude, hn::Set (d, Bubble::silence));
            if (hn::AllFalse (d, sounding))
                continue;

            auto bubblePhase = hn::Load (d, lanes.bubblePhase[b] + offset);
            auto bubbleIncrement = hn::Load (d, lanes.bubbleIncrement[b] + offset);
            sample = hn::Add (
                sample, hn::IfThenElseZero (
                            sounding, hn::Mul (hn::Sin (d, hn::Mul (hn::Set (d, twoPi), bubblePhase)), amplitude)));
            bubblePhase = hn::IfThenElse (sounding, wrapPhase (d, hn::Add (bubblePhase, bubbleIncrement)), bubblePhase);
            bubbleIncrement = hn::IfThenElse (
                sounding,
                hn::Min (hn::Mul (bubbleIncrement, hn::Load (d, lanes.bubbleGlide[b] + offset)), hn::Set (d, 0.45f)),
                bubbleIncrement);
            amplitude =
                hn::IfThenElse (sounding, hn::Mul (amplitude, hn::Load (d, lanes.bubbleDecay[b] + offset)), amplitude);
            hn::Store (bubblePhase, d, lanes.bubblePhase[b] + offset);
            hn::Store (bubbleIncrement, d, lanes.bubbleIncrement[b] + offset);
            hn::Store (amplitude, d, lanes.bubbleAmplitude[b] + offset);
        }

        // Hiss: quiet, with sparse loud crackles.
        FilterLanes hissFilter (lanes, 6, offset);
        hissFilter.step (d, noise);
        const auto hiss =
            hn::Mul (hn::Mul (hn::Set (d, damping::hiss), hissFilter.band), hn::Load (d, lanes.hissGain + offset));
        rng = xorshiftStep (rng);
        const auto crackle =
            hn::IfThenElse (hn::Lt (toUnipolar (d, rng), hn::Set (d, 0.02f)), hn::Set (d, 6.0f), hn::Set (d, 0.4f));
        sample = hn::Add (sample, hn::Mul (hiss, crackle));
        hn::Store (rng, du, lanes.rng + offset);

        // Envelope: linear attack, hold, exponential release; the sample that falls below the
        // threshold is still played.
        const auto releasing = hn::Gt (hn::Load (d, lanes.releasing + offset), zero);
        const auto releaseCoef = hn::Load (d, lanes.releaseCoef + offset);
        auto envelope = hn::Load (d, lanes.envelope + offset);
        const auto released = hn::Mul (envelope, releaseCoef);
        const auto attacked = hn::Min (hn::Add (envelope, hn::Load (d, lanes.attackIncrement + offset)), one);
        envelope = hn::IfThenElse (releasing, released, attacked);
        const auto progress = hn::Load (d, lanes.releaseProgress + offset);
        hn::Store (hn::IfThenElse (releasing,
                                   hn::Add (progress, hn::Mul (hn::Sub (one, progress), hn::Sub (one, releaseCoef))),
                                   progress),
                   d, lanes.releaseProgress + offset);
        const auto ended = hn::And (hn::And (releasing, hn::Lt (envelope, hn::Set (d, 1.0e-4f))), active);

        sample = hn::Mul (sample, hn::Mul (hn::Mul (envelope, hn::Load (d, lanes.velocityGain + offset)),
                                           hn::Load (d, lanes.decayGain + offset)));

        // DC blocker.
        const auto dcOut = hn::Load (d, lanes.dcOut + offset);
        const auto y =
            hn::Sub (hn::Add (hn::Mul (hn::Set (d, 0.9985f), dcOut), sample), hn::Load (d, lanes.dcIn + offset));
        hn::Store (sample, d, lanes.dcIn + offset);
        hn::Store (y, d, lanes.dcOut + offset);
        hn::StoreU (hn::IfThenElseZero (active, y), d, out + offset);

        // A lane that has ended rests with a silent envelope (no denormals while it waits).
        if (hn::AllFalse (d, ended))
        {
            hn::Store (envelope, d, lanes.envelope + offset);
            return 0;
        }
        hn::Store (hn::IfThenZeroElse (ended, envelope), d, lanes.envelope + offset);
        hn::Store (hn::IfThenZeroElse (ended, hn::Load (d, lanes.active + offset)), d, lanes.active + offset);
        return maskBits (d, ended);
    }

    std::uint32_t renderLanes (VoiceBank& bank, float* laneOutput, int numSamples)
    {
        const FloatTag d;
        const int n = static_cast<int> (hn::Lanes (d));
        std::uint32_t ended = 0;
        const std::uint32_t activeLanes = bank.getActiveLanes();

        std::uint32_t sounding = 0; // the groups with a voice, as their first lane's bit
        for (int offset = 0; offset < VoiceBank::capacity; offset += n)
            if ((activeLanes & (static_cast<std::uint32_t> ((std::uint64_t{ 1 } << n) - 1) << offset)) != 0)
                sounding |= 1u << offset;

        for (int i = 0; i < numSamples; ++i)
        {
            float* out = laneOutput + i * VoiceBank::capacity;

            // The control updates that fall on this sample, in all groups; their filters are tuned
            // together, a few lanes to a vector.
            int dueLanes[VoiceBank::capacity];
            int numDue = 0;
            for (int offset = 0; offset < VoiceBank::capacity; offset += n)
                if ((sounding >> offset & 1u) != 0)
                    runDueControlSteps (bank, offset, dueLanes, numDue);
            if (numDue > 0)
                tuneMovingFilters (bank, dueLanes, numDue);

            for (int offset = 0; offset < VoiceBank::capacity; offset += n)
            {
                if ((sounding >> offset & 1u) == 0)
                {
                    hn::StoreU (hn::Zero (d), d, out + offset);
                    continue;
                }

                const auto endedHere = stepLanes (bank, offset, out) << offset;
                for (auto bits = endedHere; bits != 0; bits &= bits - 1)
                    VoiceBankStep::endedAt (bank, __builtin_ctz (bits), i);
                ended |= endedHere;
            }
        }
        return ended;
    }

    int lanesPerStep()
    {
        return static_cast<int> (hn::Lanes (FloatTag()));
    }

    const char* instructionSet()
    {
        return hwy::TargetName (HWY_TARGET);
    }
} // namespace HWY_NAMESPACE
} // namespace schluerf
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace schluerf
{

HWY_EXPORT (renderLanes);
HWY_EXPORT (lanesPerStep);
HWY_EXPORT (instructionSet);

VoiceBank::VoiceBank (bool scalarReference) noexcept
    : scalar (scalarReference)
{
    for (int lane = 0; lane < capacity; ++lane)
        loadLane (lane);
}

int VoiceBank::lanesPerStep() noexcept
{
    return HWY_DYNAMIC_DISPATCH (lanesPerStep)();
}

const char* VoiceBank::instructionSet() noexcept
{
    return HWY_DYNAMIC_DISPATCH (instructionSet)();
}

void VoiceBank::start (int lane, const NoteStart& noteStart, const SoundSettings& settings) noexcept
{
    NoteStart withRate = noteStart;
    if (! (withRate.sampleRate > 0.0f && std::isfinite (withRate.sampleRate)))
        withRate.sampleRate = sampleRate;

    voices[lane].start (withRate, settings);
    loadLane (lane);
    activeLanes |= 1u << lane;
}

void VoiceBank::release (int lane) noexcept
{
    voices[lane].release();
    state.releasing[lane] = voices[lane].releasing ? 1.0f : 0.0f;
}

void VoiceBank::kill (int lane) noexcept
{
    voices[lane].kill();
    state.active[lane] = 0.0f;
    state.envelope[lane] = 0.0f;
    activeLanes &= ~(1u << lane);
}

void VoiceBank::setPitchWheel (int lane, int position) noexcept
{
    voices[lane].setPitchWheel (position);
}

void VoiceBank::updateSettings (const SoundSettings& settings, float modWheel) noexcept
{
    for (auto& voice : voices)
        voice.updateSettings (settings, modWheel);
}

void VoiceBank::updateSettings (int lane, const SoundSettings& settings, float modWheel) noexcept
{
    voices[lane].updateSettings (settings, modWheel);
}

void VoiceBank::setSampleRate (float newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0f && std::isfinite (newSampleRate)))
        return;

    sampleRate = newSampleRate;
    for (int lane = 0; lane < capacity; ++lane)
    {
        voices[lane].setSampleRate (newSampleRate);
        state.sampleRate[lane] = newSampleRate;
    }
}

void VoiceBank::loadLane (int lane) noexcept
{
    const VoiceState& v = voices[lane].state();
    auto& s = state;

    s.rng[lane] = v.rng;
    s.controlCountdown[lane] = v.controlCountdown;
    s.gurgleCountdown[lane] = v.gurgleCountdown;
    s.active[lane] = v.active ? 1.0f : 0.0f;
    s.oddCycle[lane] = v.oddCycle ? 1.0f : 0.0f;
    s.sampleRate[lane] = v.sampleRate;
    s.pulsePhase[lane] = v.pulsePhase;
    s.increment[lane] = v.increment;
    s.prevPulse[lane] = v.prevPulse;
    s.cycleGain[lane] = v.cycleGain;
    s.cycleJitter[lane] = v.cycleJitter;

    const Svf* filters[Lanes::numFilters] = { &v.throatFilter,   &v.formant1Filter,   &v.formant2Filter,
                                              &v.formant3Filter, &v.aspirationFilter, &v.burstFilter,
                                              &v.hissFilter };
    const float cutoffs[Lanes::numFilters] = { v.cutoffs.throat,   v.cutoffs.formant1,   v.cutoffs.formant2,
                                               v.cutoffs.formant3, v.cutoffs.aspiration, v.cutoffs.burst,
                                               v.cutoffs.hiss };
    for (int f = 0; f < Lanes::numFilters; ++f)
    {
        s.s1[f][lane] = filters[f]->s1;
        s.s2[f][lane] = filters[f]->s2;
        s.a1[f][lane] = filters[f]->a1;
        s.a2[f][lane] = filters[f]->a2;
        s.a3[f][lane] = filters[f]->a3;
        s.tunedCutoff[f][lane] = cutoffs[f];
    }

    s.meanSquare[lane] = v.meanSquare;
    s.flutterPhase[lane] = v.flutterPhase;
    s.hiccupPhase[lane] = v.hiccupPhase;
    s.gurgleLevel[lane] = v.gurgleLevel;
    s.gurgleTarget[lane] = v.gurgleTarget;

    storeBubbles (lane, v.bubbles);

    s.envelope[lane] = v.envelope;
    s.releaseProgress[lane] = v.releaseProgress;
    s.dcIn[lane] = v.dcIn;
    s.dcOut[lane] = v.dcOut;

    copyControlValues (lane);
}

void VoiceBank::copyControlValues (int lane) noexcept
{
    const VoiceState& v = voices[lane].state();
    auto& s = state;

    s.releasing[lane] = v.releasing ? 1.0f : 0.0f;
    s.targetIncrement[lane] = v.targetIncrement;
    s.openEnd[lane] = v.openEnd;
    s.closeEnd[lane] = v.closeEnd;
    s.shimmerDepth[lane] = v.shimmerDepth;
    s.jitterDepth[lane] = v.jitterDepth;
    s.alternation[lane] = v.alternation;
    s.noiseGain[lane] = v.noiseGain;
    s.derivativeMix[lane] = v.derivativeMix;
    s.throatMix[lane] = v.throatMix;
    s.meanSquareCoef[lane] = v.meanSquareCoef;
    s.flutterIncrement[lane] = v.flutterIncrement;
    s.flutterDepth[lane] = v.flutterDepth;
    s.hiccupIncrement[lane] = v.hiccupIncrement;
    s.hiccupDepth[lane] = v.hiccupDepth;
    s.gurgleDepth[lane] = v.gurgleDepth;
    s.gurgleCoef[lane] = v.gurgleCoef;
    s.drive[lane] = v.drive;
    s.driveCeiling[lane] = v.driveCeiling;
    s.burstLevel[lane] = v.burstLevel;
    s.bubbleChance[lane] = v.bubbleChance;
    s.hissGain[lane] = v.hissGain;
    s.attackIncrement[lane] = v.attackIncrement;
    s.releaseCoef[lane] = v.releaseCoef;
    s.velocityGain[lane] = v.velocityGain;
    s.decayGain[lane] = v.decayGain;
}

void VoiceBank::controlStep (int lane) noexcept
{
    Voice& voice = voices[lane];
    voice.rng = state.rng[lane];
    voice.releaseProgress = state.releaseProgress[lane];

    voice.updateControlValues (false);

    state.rng[lane] = voice.rng;
    copyControlValues (lane);

    // The aspiration, burst and hiss filters move only with the type or the sample rate: tune
    // them again only then, exactly as the scalar voice does.
    const float fs = voice.sampleRate;
    const struct
    {
        int index;
        float cutoff;
        float damping;
    } fixedFilters[] = { { 4, voice.cutoffs.aspiration, damping::aspiration },
                         { 5, voice.cutoffs.burst, damping::burst },
                         { 6, voice.cutoffs.hiss, damping::hiss } };
    for (const auto& filter : fixedFilters)
    {
        if (state.tunedCutoff[filter.index][lane] == filter.cutoff)
            continue;

        Svf tuned;
        tuned.setCoefficients (filter.cutoff, filter.damping, fs);
        state.a1[filter.index][lane] = tuned.a1;
        state.a2[filter.index][lane] = tuned.a2;
        state.a3[filter.index][lane] = tuned.a3;
        state.tunedCutoff[filter.index][lane] = filter.cutoff;
    }
}

void VoiceBank::bubbleBirth (int lane) noexcept
{
    Voice& voice = voices[lane];
    voice.rng = state.rng[lane];
    for (int b = 0; b < Lanes::numBubbles; ++b)
        voice.bubbles[b] =
            Bubble{ state.bubblePhase[b][lane], state.bubbleIncrement[b][lane], state.bubbleAmplitude[b][lane],
                    state.bubbleDecay[b][lane], state.bubbleGlide[b][lane] };

    voice.startBubble();

    state.rng[lane] = voice.rng;
    storeBubbles (lane, voice.bubbles);
}

void VoiceBank::storeBubbles (int lane, const Bubble* bubbles) noexcept
{
    for (int b = 0; b < Lanes::numBubbles; ++b)
    {
        state.bubblePhase[b][lane] = bubbles[b].phase;
        state.bubbleIncrement[b][lane] = bubbles[b].increment;
        state.bubbleAmplitude[b][lane] = bubbles[b].amplitude;
        state.bubbleDecay[b][lane] = bubbles[b].decay;
        state.bubbleGlide[b][lane] = bubbles[b].glide;
    }
}

std::uint32_t VoiceBank::renderScalar (float* laneOutput, int numSamples) noexcept
{
    std::fill (laneOutput, laneOutput + numSamples * capacity, 0.0f);

    std::uint32_t ended = 0;
    for (int lane = 0; lane < capacity; ++lane)
    {
        if (! isActive (lane))
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            laneOutput[i * capacity + lane] = voices[lane].nextSample();
            if (! voices[lane].isActive())
            {
                ended |= 1u << lane;
                endSample[lane] = i;
                break;
            }
        }
    }
    return ended;
}

std::uint32_t VoiceBank::render (float* laneOutput, int numSamples) noexcept
{
    numSamples = std::clamp (numSamples, 0, maxChunk);

    const std::uint32_t ended = scalar ? renderScalar (laneOutput, numSamples)
                                       : HWY_DYNAMIC_DISPATCH (renderLanes) (*this, laneOutput, numSamples);

    activeLanes &= ~ended;
    for (int lane = 0; lane < capacity; ++lane)
        if ((ended >> lane & 1u) != 0)
            voices[lane].kill();

    return ended;
}

} // namespace schluerf

#endif // HWY_ONCE
