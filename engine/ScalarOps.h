#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace schluerf
{

/** The operations the voice's per-sample math is written in, for one voice: plain floats, and a
    condition is a bool. The voice bank supplies the same operations on SIMD vectors, where a
    condition is a mask of lanes, so that both run the very same formulas (see VoiceMath.h).

    A formula written with these must compute what it would compute with `if`: `select` picks
    one of two values that were both computed, and `any` lets a branch be skipped when no lane
    takes it. */
struct ScalarOps
{
    using Float = float;
    using Bits = std::uint32_t;
    using Int = std::int32_t;
    using Mask = bool;

    static Float k (float value) noexcept { return value; }
    static Int k (std::int32_t value) noexcept { return value; }

    static Float select (Mask m, Float a, Float b) noexcept { return m ? a : b; }
    static Bits select (Mask m, Bits a, Bits b) noexcept { return m ? a : b; }
    static Int select (Mask m, Int a, Int b) noexcept { return m ? a : b; }
    static Float zeroUnless (Mask m, Float a) noexcept { return m ? a : 0.0f; }

    static bool any (Mask m) noexcept { return m; }
    static Mask both (Mask a, Mask b) noexcept { return a && b; }
    static Mask flipWhere (Mask m, Mask where) noexcept { return m != where; }
    static Mask below (Int x, std::int32_t limit) noexcept { return x < limit; }

    /** a * b + c, rounded twice: the engine is built without fusing multiplies and adds. */
    static Float mulAdd (Float a, Float b, Float c) noexcept { return a * b + c; }

    static Float min (Float a, Float b) noexcept { return std::min (a, b); }
    static Float max (Float a, Float b) noexcept { return std::max (a, b); }
    static Float sqrt (Float x) noexcept { return std::sqrt (x); }
    static Float sin (Float x) noexcept { return std::sin (x); }
    static Float cos (Float x) noexcept { return std::cos (x); }
    static Float tanh (Float x) noexcept { return std::tanh (x); }

    template <int bits>
    static Bits shiftLeft (Bits x) noexcept
    {
        return x << bits;
    }

    template <int bits>
    static Bits shiftRight (Bits x) noexcept
    {
        return x >> bits;
    }

    static Float toFloat (Bits x) noexcept { return static_cast<Float> (x); }
    static Int truncate (Float x) noexcept { return static_cast<Int> (x); }
};

} // namespace schluerf
