// The voice bank: the bookkeeping of its lanes, and the lane-parallel step, compiled once per
// instruction set by Highway and chosen when the program runs. The step runs the voice's own
// per-sample math (VoiceMath.h) on vectors.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each further instruction set, so the path
// must lead back to this very file. That header has to come before highway.h, which then sets up
// the target of the current pass.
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
    // VoiceBank names this struct as its friend. The functions below live in a namespace that
    // differs for each instruction set, so they reach the bank's private members through here
    // instead of each being a friend.
    static VoiceBank::Lanes& lanes (VoiceBank& bank) noexcept { return bank.state; }
    static const Voice& voice (const VoiceBank& bank, int lane) noexcept { return bank.voices[lane]; }
    static void controlStep (VoiceBank& bank, int lane) noexcept { bank.controlStep (lane); }
    static void bubbleBirth (VoiceBank& bank, int lane) noexcept { bank.bubbleBirth (lane); }
    static void endedAt (VoiceBank& bank, int lane, int sample) noexcept { bank.endSample[lane] = sample; }
};
} // namespace schluerf
#endif

// From here to HWY_AFTER_NAMESPACE the compiler may use the instructions of the current target. A
// function defined outside that region could not inline the vector operations.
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

    // The voice's per-sample math, compiled for this instruction set.
    namespace voicemath
    {
#include "engine/VoiceMath-inl.h"
    } // namespace voicemath

    /** The operations the voice's per-sample math is written in, on the lanes of vectors with tag
        D: a condition is a mask of lanes. */
    template <class D>
    struct LaneOps
    {
        using Float = hn::Vec<D>;
        using Bits = hn::Vec<hn::RebindToUnsigned<D>>;
        using Int = hn::Vec<hn::RebindToSigned<D>>;
        using Mask = hn::Mask<D>;

        // The argument's type picks the overload: a float literal fills a float vector, a 32-bit
        // integer an integer one.
        HWY_INLINE static Float k (float value) { return hn::Set (D(), value); }
        HWY_INLINE static Int k (std::int32_t value) { return hn::Set (hn::RebindToSigned<D>(), value); }

        HWY_INLINE static Float select (Mask m, Float a, Float b) { return hn::IfThenElse (m, a, b); }
        HWY_INLINE static Bits select (Mask m, Bits a, Bits b)
        {
            // A mask belongs to one lane type. It is rebound to the unsigned type of the same
            // width here, which keeps its lanes and changes only its type.
            return hn::IfThenElse (hn::RebindMask (hn::RebindToUnsigned<D>(), m), a, b);
        }
        HWY_INLINE static Int select (Mask m, Int a, Int b)
        {
            return hn::IfThenElse (hn::RebindMask (hn::RebindToSigned<D>(), m), a, b);
        }
        HWY_INLINE static Float zeroUnless (Mask m, Float a) { return hn::IfThenElseZero (m, a); }

        HWY_INLINE static bool any (Mask m) { return ! hn::AllFalse (D(), m); }
        HWY_INLINE static Mask both (Mask a, Mask b) { return hn::And (a, b); }
        // Inverts the condition in the lanes where `where` is set and leaves it alone in the
        // others.
        HWY_INLINE static Mask flipWhere (Mask m, Mask where) { return hn::Xor (m, where); }
        HWY_INLINE static Mask below (Int x, std::int32_t limit)
        {
            return hn::RebindMask (D(), hn::Lt (x, hn::Set (hn::RebindToSigned<D>(), limit)));
        }

        /** a * b + c, fused into one rounding where the instruction set has it. */
        HWY_INLINE static Float mulAdd (Float a, Float b, Float c) { return hn::MulAdd (a, b, c); }
        HWY_INLINE static Float min (Float a, Float b) { return hn::Min (a, b); }
        HWY_INLINE static Float max (Float a, Float b) { return hn::Max (a, b); }
        HWY_INLINE static Float sqrt (Float x) { return hn::Sqrt (x); }
        HWY_INLINE static Float sin (Float x) { return hn::Sin (D(), x); }
        HWY_INLINE static Float cos (Float x) { return hn::Cos (D(), x); }
        HWY_INLINE static Float tanh (Float x) { return hn::Tanh (D(), x); }

        template <int bits>
        HWY_INLINE static Bits shiftLeft (Bits x)
        {
            return hn::ShiftLeft<bits> (x);
        }

        template <int bits>
        HWY_INLINE static Bits shiftRight (Bits x)
        {
            return hn::ShiftRight<bits> (x);
        }

        /** Rounded exactly as the scalar conversion: the upper and lower 16 bits convert exactly,
            and their sum rounds once. */
        HWY_INLINE static Float toFloat (Bits x)
        {
            // The conversion used is the signed one. Both halves lie in 0 to 65535, so it never
            // sees a negative number, even when the top bit of x is set. For x = 0x00018003 the
            // halves are 1 and 32771, and 1 * 65536 + 32771 = 98307.
            const hn::RebindToSigned<D> di;
            const auto high = hn::ConvertTo (D(), hn::BitCast (di, hn::ShiftRight<16> (x)));
            const auto low =
                hn::ConvertTo (D(), hn::BitCast (di, hn::And (x, hn::Set (hn::RebindToUnsigned<D>(), 0xffffu))));
            return high * k (65536.0f) + low;
        }

        // Converts towards zero: 2.7 becomes 2 and -2.7 becomes -2.
        HWY_INLINE static Int truncate (Float x) { return hn::ConvertTo (hn::RebindToSigned<D>(), x); }
    };

    using Ops = LaneOps<FloatTag>;

    /** The lanes' state-variable filter number `f`, loaded for one step and stored back after it. */
    struct FilterLanes
    {
        // The pointers lead straight into the bank's rows at this group's offset. The two state
        // rows are written back by step(); the three coefficient rows are only read, since tuning
        // happens between samples.
        float* s1;
        float* s2;
        const float* a1;
        const float* a2;
        const float* a3;
        // The outputs of the latest step(); they hold nothing meaningful before the first call.
        FloatVec band, low;

        HWY_INLINE FilterLanes (VoiceBank::Lanes& lanes, int f, int offset)
            : s1 (lanes.s1[f] + offset)
            , s2 (lanes.s2[f] + offset)
            , a1 (lanes.a1[f] + offset)
            , a2 (lanes.a2[f] + offset)
            , a3 (lanes.a3[f] + offset)
        {
        }

        HWY_INLINE void step (FloatVec x)
        {
            // The filter's memory is worked on in local vectors and stored once at the end. The
            // loads and stores are aligned ones: each row starts on a 64-byte boundary and the
            // offset is a multiple of the vector's lanes.
            const FloatTag d;
            auto state1 = hn::Load (d, s1);
            auto state2 = hn::Load (d, s2);
            voicemath::svfStep<Ops> (state1, state2, hn::Load (d, a1), hn::Load (d, a2), hn::Load (d, a3), x, band,
                                     low);
            hn::Store (state1, d, s1);
            hn::Store (state2, d, s2);
        }
    };

    /** Tunes the throat and formant filters of the lanes whose control update came due: the four
        tangents of every such lane at once, at most eight values to a vector (rarely more are due). */
    void tuneMovingFilters (VoiceBank& bank, const int* dueLanes, int numDue)
    {
        // The cap keeps a vector at two lanes' worth of filters, so wider registers do not spend
        // their width on padding when a single lane is due.
        const hn::CappedTag<float, 8> d;
        const int n = static_cast<int> (hn::Lanes (d));
        constexpr int movingFilters = 4;
        static constexpr float dampings[movingFilters] = { damping::throat, damping::formant1, damping::formant2,
                                                           damping::formant3 };

        // Room for every lane falling due on the same sample: 32 * 4 = 128 values. As 128 is a
        // multiple of the vector size, the padding below never runs past the arrays.
        constexpr int maxValues = VoiceBank::capacity * movingFilters;
        alignas (64) float angle[maxValues];
        alignas (64) float dampingOf[maxValues];
        alignas (64) float a1[maxValues];
        alignas (64) float a2[maxValues];
        alignas (64) float a3[maxValues];

        const int numValues = numDue * movingFilters;
        for (int i = 0; i < numDue; ++i)
        {
            // The cutoffs are read from the lane's voice, where the control update leaves them, so
            // controlStep() must have run for these lanes first.
            const auto& state = VoiceBankStep::voice (bank, dueLanes[i]).state();
            const float cutoffs[movingFilters] = { state.cutoffs.throat, state.cutoffs.formant1, state.cutoffs.formant2,
                                                   state.cutoffs.formant3 };
            for (int f = 0; f < movingFilters; ++f)
            {
                // Filter f of the i-th due lane sits at i * 4 + f, so formant 2 (f = 2) of the
                // third due lane (i = 2) is value 10. The loop that writes the results back uses
                // the same index.
                angle[i * movingFilters + f] = voicemath::svfAngle<ScalarOps> (cutoffs[f], state.sampleRate);
                dampingOf[i * movingFilters + f] = dampings[f];
            }
        }
        // Fills the last vector up so that it does not load unset floats. With one lane due and n
        // = 8, the 4 values round up to 8 and entries 4 to 7 become zero; their results are
        // computed but not copied back.
        for (int i = numValues; i < (numValues + n - 1) / n * n; ++i)
            angle[i] = dampingOf[i] = 0.0f;

        for (int i = 0; i < numValues; i += n)
        {
            const auto x = hn::Load (d, angle + i);
            hn::Vec<decltype (d)> coef1, coef2, coef3;
            // The tangent is formed as sine over cosine for the whole vector, which is the costly
            // part of tuning and the reason for gathering the lanes first.
            voicemath::svfCoefficients<LaneOps<decltype (d)>> (hn::Div (hn::Sin (d, x), hn::Cos (d, x)),
                                                               hn::Load (d, dampingOf + i), coef1, coef2, coef3);
            hn::Store (coef1, d, a1 + i);
            hn::Store (coef2, d, a2 + i);
            hn::Store (coef3, d, a3 + i);
        }

        // Scatters the packed results to rows 0 to 3 of each due lane. tunedCutoff is not updated
        // here, because only the fixed filters 4 to 6 compare against it.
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
        // StoreMaskBits asks for a buffer of at least 8 bytes, even when the mask needs fewer.
        std::uint8_t bytes[8] = {};
        hn::StoreMaskBits (d, mask, bytes);
        std::uint32_t bits = 0;
        std::memcpy (&bits, bytes, sizeof (bits));
        // Clears whatever lies above the vector's own lanes: with 4 lanes the mask is (1 << 4) - 1
        // = 15. The shift is done in 64 bits so that it would stay defined even for 32 lanes.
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

        // Flags are kept as the floats 1 and 0, so a comparison with zero turns a row of them into
        // a mask.
        const auto active = hn::Gt (hn::Load (d, lanes.active + offset), hn::Zero (d));
        const auto countdown = hn::Load (di, lanes.controlCountdown + offset);
        // A countdown of 1 means now. A lane reloaded with 16 on one sample reads 16 on the next
        // and gets down to 1 on the sixteenth after, so the updates are exactly 16 samples apart.
        // Resting lanes count down too but are masked out here.
        const auto due = hn::And (hn::RebindMask (d, hn::Lt (countdown, hn::Set (di, 2))), active);
        hn::Store (hn::IfThenElse (hn::RebindMask (di, due), hn::Set (di, Voice::controlInterval),
                                   hn::Sub (countdown, hn::Set (di, 1))),
                   di, lanes.controlCountdown + offset);
        if (hn::AllFalse (d, due))
            return;

        // Visits the set bits from the lowest up; bits & (bits - 1) drops the one just handled.
        // With offset 8 and bits 0101 this runs lanes 8 and 10.
        for (auto bits = maskBits (d, due); bits != 0; bits &= bits - 1)
        {
            const int lane = offset + __builtin_ctz (bits);
            VoiceBankStep::controlStep (bank, lane);
            dueLanes[numDue++] = lane;
        }
    }

    /** One row of a group of lanes, read where a formula reads it and written where it assigns
        it: a value is in a register only while it is used, which leaves the registers free for the
        formulas. */
    struct LaneRow
    {
        // A row is only a pointer, so copying one into an operator's argument costs nothing and
        // still refers to the same lanes.
        float* row;

        HWY_INLINE operator FloatVec() const { return hn::Load (FloatTag(), row); }

        HWY_INLINE LaneRow& operator= (FloatVec value)
        {
            hn::Store (value, FloatTag(), row);
            return *this;
        }

        // Assigning one row to another would move the pointer and leave the lanes as they were.
        // Deleting it makes such a formula fail to compile; the value has to go through a vector.
        LaneRow& operator= (const LaneRow&) = delete;
    };

    // The arithmetic and comparisons the voice's math applies to a row.
#define SCHLUERF_ROW_OPERATOR(op)                                                                                      \
    HWY_INLINE auto operator op (LaneRow a, FloatVec b)                                                                \
    {                                                                                                                  \
        return FloatVec (a) op b;                                                                                      \
    }                                                                                                                  \
    HWY_INLINE auto operator op (FloatVec a, LaneRow b)                                                                \
    {                                                                                                                  \
        return a op FloatVec (b);                                                                                      \
    }                                                                                                                  \
    HWY_INLINE auto operator op (LaneRow a, LaneRow b)                                                                 \
    {                                                                                                                  \
        return FloatVec (a) op FloatVec (b);                                                                           \
    }
    // Template deduction does not look through a row's conversion to a vector, so each operator
    // needs overloads that take rows and convert them by hand. The return type is auto because the
    // comparisons give masks, not vectors.
    SCHLUERF_ROW_OPERATOR (+)
    SCHLUERF_ROW_OPERATOR (-)
    SCHLUERF_ROW_OPERATOR (*)
    SCHLUERF_ROW_OPERATOR (/)
    SCHLUERF_ROW_OPERATOR (<)
    SCHLUERF_ROW_OPERATOR (>)
    SCHLUERF_ROW_OPERATOR (>=)
#undef SCHLUERF_ROW_OPERATOR

    /** A group of lanes' state by the names the voice's math uses: the one-float values and the
        filters are read and written in the lanes where the math uses them; the generator, the
        gurgle's countdown and the flags are held in registers for the sample. */
    struct LaneRegisters
    {
// The same two lists generate the members here, their initialisers below and the copies in
// loadLane() and copyControlValues(), so a value added to a list reaches all of these. The initial
// value plays no part here.
#define SCHLUERF_DECLARE_ROW(name, initial) LaneRow name;
        SCHLUERF_CONTROL_VALUES (SCHLUERF_DECLARE_ROW)
        SCHLUERF_SIGNAL_VALUES (SCHLUERF_DECLARE_ROW)
#undef SCHLUERF_DECLARE_ROW
        UintVec rng;
        hn::Vec<IntTag> gurgleCountdown;
        // Held as masks while the sample is computed and converted from the 1 or 0 of the rows on
        // loading.
        FloatMask oddCycle, releasing;
        LaneRow sampleRate;

        FilterLanes throatFilter, formant1Filter, formant2Filter, formant3Filter;
        FilterLanes aspirationFilter, burstFilter, hissFilter;

        // Each generated initialiser brings its own trailing comma, which is why rng follows the
        // lists without one. The filter numbers 0 to 6 must keep the order in which loadLane()
        // fills the filter rows.
        HWY_INLINE LaneRegisters (VoiceBank::Lanes& lanes, int offset)
            :
#define SCHLUERF_CONTROL_ROW(name, initial) name{ lanes.control[controlRow::name] + offset },
#define SCHLUERF_SIGNAL_ROW(name, initial) name{ lanes.signal[signalRow::name] + offset },
            SCHLUERF_CONTROL_VALUES (SCHLUERF_CONTROL_ROW) SCHLUERF_SIGNAL_VALUES (SCHLUERF_SIGNAL_ROW)
#undef SCHLUERF_CONTROL_ROW
#undef SCHLUERF_SIGNAL_ROW
                rng (hn::Load (UintTag(), lanes.rng + offset))
            , gurgleCountdown (hn::Load (IntTag(), lanes.gurgleCountdown + offset))
            , oddCycle (hn::Gt (hn::Load (FloatTag(), lanes.oddCycle + offset), hn::Zero (FloatTag())))
            , releasing (hn::Gt (hn::Load (FloatTag(), lanes.releasing + offset), hn::Zero (FloatTag())))
            , sampleRate{ lanes.sampleRate + offset }
            , throatFilter (lanes, 0, offset)
            , formant1Filter (lanes, 1, offset)
            , formant2Filter (lanes, 2, offset)
            , formant3Filter (lanes, 3, offset)
            , aspirationFilter (lanes, 4, offset)
            , burstFilter (lanes, 5, offset)
            , hissFilter (lanes, 6, offset)
        {
        }

        /** Stores what is held in registers. */
        HWY_INLINE void store (VoiceBank::Lanes& lanes, int offset) const
        {
            // `releasing` is not written back: its row changes only in release() and
            // copyControlValues(). The values behind a LaneRow are already in place, since
            // assigning to them stores at once.
            const FloatTag d;
            hn::Store (rng, UintTag(), lanes.rng + offset);
            hn::Store (gurgleCountdown, IntTag(), lanes.gurgleCountdown + offset);
            hn::Store (hn::IfThenElseZero (oddCycle, hn::Set (d, 1.0f)), d, lanes.oddCycle + offset);
        }
    };

    /** One bubble slot of a group of lanes, by the names the voice's math uses. */
    struct BubbleLanes
    {
        // Only phase, increment and amplitude are stored back after a step. Decay and glide stay
        // as they were set when the bubble was born.
        FloatVec phase, increment, amplitude, decay, glide;
    };

    /** One sample of the lanes [offset, offset + lanes): the scalar voice's nextSample(), lane by lane
        at once. Returns the lanes that ended, as bits from bit 0 upwards. */
    HWY_INLINE std::uint32_t stepLanes (VoiceBank& bank, int offset, float* out)
    {
        const FloatTag d;
        auto& lanes = VoiceBankStep::lanes (bank);
        const auto active = hn::Gt (hn::Load (d, lanes.active + offset), hn::Zero (d));

        // Must be built after the control updates of this sample, because it takes the generator
        // into a register and those updates draw from the same generator.
        LaneRegisters s (lanes, offset);

        // Filled in by voicedSound() and handed on to hiss(), so both work from the same noise
        // within a sample.
        FloatVec noise;
        auto sample = voicemath::voicedSound<Ops> (s, noise);

        // A new bubble is rare and is set up by the lane's own voice.
        const auto births = hn::And (voicemath::bubbleBirths<Ops> (s), active);
        if (! hn::AllFalse (d, births))
        {
            // startBubble() draws from the generator in the bank's row, not from the register.
            // Without the store it would start from an old value, and without the reload its draws
            // would be undone when the register is stored. Lanes without a birth get their own
            // value back unchanged.
            hn::Store (s.rng, UintTag(), lanes.rng + offset);
            for (auto bits = maskBits (d, births); bits != 0; bits &= bits - 1)
                VoiceBankStep::bubbleBirth (bank, offset + __builtin_ctz (bits));
            s.rng = hn::Load (UintTag(), lanes.rng + offset);
        }

        // Runs after the births, so a new bubble already sounds on this sample. A slot is skipped
        // only when it is silent in all lanes of the group; otherwise its quiet lanes are computed
        // along with the others.
        for (int b = 0; b < VoiceBank::Lanes::numBubbles; ++b)
        {
            BubbleLanes bubble;
            bubble.amplitude = hn::Load (d, lanes.bubbleAmplitude[b] + offset);
            if (hn::AllFalse (d, hn::Ge (bubble.amplitude, hn::Set (d, Bubble::silence))))
                continue;

            bubble.phase = hn::Load (d, lanes.bubblePhase[b] + offset);
            bubble.increment = hn::Load (d, lanes.bubbleIncrement[b] + offset);
            bubble.decay = hn::Load (d, lanes.bubbleDecay[b] + offset);
            bubble.glide = hn::Load (d, lanes.bubbleGlide[b] + offset);
            sample = sample + voicemath::bubble<Ops> (bubble);
            hn::Store (bubble.phase, d, lanes.bubblePhase[b] + offset);
            hn::Store (bubble.increment, d, lanes.bubbleIncrement[b] + offset);
            hn::Store (bubble.amplitude, d, lanes.bubbleAmplitude[b] + offset);
        }

        sample = sample + voicemath::hiss<Ops> (s, noise);

        // Masked with `active`, so a resting lane that shares the vector is never reported as
        // ended again.
        const auto ended = hn::And (voicemath::envelope<Ops> (s), active);
        const auto y = voicemath::output<Ops> (s, sample);
        // Resting lanes go through the same math, but their result is replaced by exactly 0. The
        // store is unaligned because the caller's buffer carries no promise of alignment.
        hn::StoreU (hn::IfThenElseZero (active, y), d, out + offset);

        // Has to come before the early return, which is the usual way out; otherwise the generator
        // and the countdown would stand still.
        s.store (lanes, offset);
        if (hn::AllFalse (d, ended))
            return 0;

        // A lane that has ended rests with a silent envelope (no denormals while it waits).
        s.envelope = hn::IfThenZeroElse (ended, FloatVec (s.envelope));
        // Clearing the row takes effect from the next sample: the lane then gives 0 and gets no
        // more control updates, although the bank's activeLanes bit stays set until render()
        // returns.
        hn::Store (hn::IfThenZeroElse (ended, hn::Load (d, lanes.active + offset)), d, lanes.active + offset);
        return maskBits (d, ended);
    }

    std::uint32_t renderLanes (VoiceBank& bank, float* laneOutput, int numSamples)
    {
        const FloatTag d;
        const int n = static_cast<int> (hn::Lanes (d));
        std::uint32_t ended = 0;
        // Read once for the whole chunk. A group whose last voice ends midway is still stepped to
        // the end of the chunk, with its output masked to 0.
        const std::uint32_t activeLanes = bank.getActiveLanes();

        // With 8 lanes to a vector and voices on lanes 9 and 20, the groups at 8 and 16 are
        // marked, giving 0x10100.
        std::uint32_t sounding = 0; // the groups with a voice, as their first lane's bit
        for (int offset = 0; offset < VoiceBank::capacity; offset += n)
            if ((activeLanes & (static_cast<std::uint32_t> ((std::uint64_t{ 1 } << n) - 1) << offset)) != 0)
                sounding |= 1u << offset;

        // Samples form the outer loop, not groups, so that updates due on the same sample anywhere
        // in the bank can be tuned together.
        for (int i = 0; i < numSamples; ++i)
        {
            float* out = laneOutput + i * VoiceBank::capacity;

            // The control updates that fall on this sample, in all groups; their filters are tuned
            // together, a few lanes to a vector.
            int dueLanes[VoiceBank::capacity];
            // A lane falls due at most once per sample, so the list cannot outgrow the bank's
            // capacity.
            int numDue = 0;
            for (int offset = 0; offset < VoiceBank::capacity; offset += n)
                if ((sounding >> offset & 1u) != 0)
                    runDueControlSteps (bank, offset, dueLanes, numDue);
            // Must precede stepLanes(), which loads the filter coefficients. Otherwise the new
            // control values would sound for one sample through the old throat and formant
            // filters.
            if (numDue > 0)
                tuneMovingFilters (bank, dueLanes, numDue);

            for (int offset = 0; offset < VoiceBank::capacity; offset += n)
            {
                if ((sounding >> offset & 1u) == 0)
                {
                    // Groups without a voice still get their zeros, since the caller's buffer is
                    // not cleared beforehand.
                    hn::StoreU (hn::Zero (d), d, out + offset);
                    continue;
                }

                // Shifts the group's bits to lane numbers of the bank: bit 2 of the group at
                // offset 8 is lane 10. A lane's active flag is cleared when it ends, so its end
                // sample is recorded once per chunk.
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

// Each export makes a table with one entry per compiled instruction set. HWY_DYNAMIC_DISPATCH
// picks the entry that suits the processor, so these lines belong in the part that is compiled
// once.
HWY_EXPORT (renderLanes);
HWY_EXPORT (lanesPerStep);
HWY_EXPORT (instructionSet);

VoiceBank::VoiceBank (bool scalarReference) noexcept
    : scalar (scalarReference)
{
    // Lanes start as copies of their idle voices rather than all zeros, because a resting lane is
    // computed whenever a neighbour in its vector sounds.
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

void VoiceBank::start (int lane, const NoteStart& noteStart, const SoundSettings& noteSettings) noexcept
{
    NoteStart withRate = noteStart;
    // The test is written as a negation so that NaN, which fails every comparison, also falls back
    // to the bank's rate, as do zero, negative and infinite rates.
    if (! (withRate.sampleRate > 0.0f && std::isfinite (withRate.sampleRate)))
        withRate.sampleRate = sampleRate;

    voices[lane].start (withRate, noteSettings);
    // The voice has to be started first, as this copies its fresh state over everything the lane
    // held before.
    loadLane (lane);
    activeLanes |= 1u << lane;
}

void VoiceBank::release (int lane) noexcept
{
    voices[lane].release();
    // Copies the voice's own decision instead of setting 1, since a one-shot burp stays
    // unreleased. Writing the row now lets the sample loop see it without waiting for the next
    // control update.
    state.releasing[lane] = voices[lane].state().releasing ? 1.0f : 0.0f;
}

void VoiceBank::kill (int lane) noexcept
{
    voices[lane].kill();
    // A lane's activity is kept in three places, the voice, this row and the activeLanes bit, and
    // all three have to agree. The envelope is zeroed as it is for a lane that ends by itself.
    state.active[lane] = 0.0f;
    state.signal[signalRow::envelope][lane] = 0.0f;
    activeLanes &= ~(1u << lane);
}

void VoiceBank::setPitchBend (int lane, float semitones) noexcept
{
    // Only the voice is told. The lanes take up what follows from it when controlStep() next
    // copies the control values; the same holds for expression and settings.
    voices[lane].setPitchBend (semitones);
}

void VoiceBank::setExpression (int lane, float pressure, float timbre) noexcept
{
    voices[lane].setExpression (pressure, timbre);
}

void VoiceBank::updateSettings (const SoundSettings& newSettings, float newModWheel) noexcept
{
    settings = newSettings;
    modWheel = newModWheel;
    // Resting voices are updated as well, not just the sounding ones.
    for (auto& voice : voices)
        voice.updateSettings (newSettings, newModWheel);
}

void VoiceBank::updateSettings (int lane, const SoundSettings& laneSettings, float laneModWheel) noexcept
{
    // Leaves the bank's own copy alone, so getSettings() keeps returning what was last given to
    // every lane.
    voices[lane].updateSettings (laneSettings, laneModWheel);
}

void VoiceBank::setSampleRate (float newSampleRate) noexcept
{
    // An unusable rate, NaN included, is ignored and the former one stays in force.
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
    // Copies the voice's whole state into the lane's column. From then on the lanes carry the
    // signal state, and the voice's copy of it falls behind unless the bank is the scalar
    // reference.
    const VoiceState& v = voices[lane].state();
    auto& s = state;

#define SCHLUERF_LOAD_SIGNAL(name, initial) s.signal[signalRow::name][lane] = v.name;
    SCHLUERF_SIGNAL_VALUES (SCHLUERF_LOAD_SIGNAL)
#undef SCHLUERF_LOAD_SIGNAL

    s.rng[lane] = v.rng;
    s.controlCountdown[lane] = v.controlCountdown;
    s.gurgleCountdown[lane] = v.gurgleCountdown;
    s.active[lane] = v.active ? 1.0f : 0.0f;
    s.oddCycle[lane] = v.oddCycle ? 1.0f : 0.0f;
    s.sampleRate[lane] = v.sampleRate;

    // This order defines the filter numbers: LaneRegisters, tuneMovingFilters() and controlStep()
    // all rely on it, and the cutoffs below must follow it too.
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
        // Notes what the copied coefficients were tuned to, so the first control update does not
        // tune the fixed filters again for an unchanged cutoff.
        s.tunedCutoff[f][lane] = cutoffs[f];
    }

    storeBubbles (lane, v.bubbles);
    copyControlValues (lane, v, v.releasing);
}

void VoiceBank::copyControlValues (int lane, const ControlValues& values, bool releasing) noexcept
{
#define SCHLUERF_COPY_CONTROL(name, initial) state.control[controlRow::name][lane] = values.name;
    SCHLUERF_CONTROL_VALUES (SCHLUERF_COPY_CONTROL)
#undef SCHLUERF_COPY_CONTROL
    state.releasing[lane] = releasing ? 1.0f : 0.0f;
}

void VoiceBank::controlStep (int lane) noexcept
{
    // The current generator and release progress live in the lanes, so they are handed to the
    // voice, and the advanced generator is taken back. Otherwise the voice would draw from an
    // outdated one and repeat earlier numbers.
    state.rng[lane] =
        voices[lane]
            .controlUpdate (ControlInput{ state.rng[lane], state.signal[signalRow::releaseProgress][lane] })
            .rng;
    const VoiceState& control = voices[lane].state();
    copyControlValues (lane, control, control.releasing);

    // The aspiration, burst and hiss filters move only with the type or the sample rate: tune
    // them again only then, exactly as the scalar voice does.
    const float fs = state.sampleRate[lane];
    const struct
    {
        int index;
        float cutoff;
        float damping;
    } fixedFilters[] = { { 4, control.cutoffs.aspiration, damping::aspiration },
                         { 5, control.cutoffs.burst, damping::burst },
                         { 6, control.cutoffs.hiss, damping::hiss } };
    for (const auto& filter : fixedFilters)
    {
        // Exact equality is meant: an unchanged cutoff is the very same float.
        if (state.tunedCutoff[filter.index][lane] == filter.cutoff)
            continue;

        // A temporary filter works out the coefficients, and only those are copied. The lane's
        // filter memory, s1 and s2, runs on, so the sound carries through the change.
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
    // The voice's own bubbles are out of date while the lanes run, so all four slots are gathered
    // from the lanes, changed by the voice and written back whole.
    Bubble bubbles[Lanes::numBubbles];
    for (int b = 0; b < Lanes::numBubbles; ++b)
        bubbles[b] = Bubble{ state.bubblePhase[b][lane], state.bubbleIncrement[b][lane], state.bubbleAmplitude[b][lane],
                             state.bubbleDecay[b][lane], state.bubbleGlide[b][lane] };

    voices[lane].startBubble (bubbles, state.rng[lane]);
    storeBubbles (lane, bubbles);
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
    // Cleared first, because the loop below writes only active lanes and stops at a voice's last
    // sample.
    std::fill (laneOutput, laneOutput + numSamples * capacity, 0.0f);

    std::uint32_t ended = 0;
    for (int lane = 0; lane < capacity; ++lane)
    {
        if (! isActive (lane))
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            laneOutput[i * capacity + lane] = voices[lane].nextSample();
            // Checked after the sample is written, so the sample on which the voice ends is still
            // heard and its index is the one recorded.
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
    // Anything beyond maxChunk is not rendered: a request for 100 samples yields 64, and the
    // caller has to ask again for the rest. A negative count renders nothing.
    numSamples = std::clamp (numSamples, 0, maxChunk);

    const std::uint32_t ended = scalar ? renderScalar (laneOutput, numSamples)
                                       : HWY_DYNAMIC_DISPATCH (renderLanes) (*this, laneOutput, numSamples);

    // Done for both paths only after rendering, since each reads activeLanes while it runs. The
    // voices are then stopped too: on the lane-parallel path the end was found in the lanes, and
    // the voice itself has not seen it.
    activeLanes &= ~ended;
    for (int lane = 0; lane < capacity; ++lane)
        if ((ended >> lane & 1u) != 0)
            voices[lane].kill();

    return ended;
}

} // namespace schluerf

#endif // HWY_ONCE
