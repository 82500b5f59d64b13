#pragma once

#include <cstdint>

namespace schluerf
{

/** One step of the 32-bit xorshift generator every voice draws its randomness from. */
constexpr std::uint32_t xorshiftStep (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A generator state as a value in [-1, 1). */
inline float toBipolar (std::uint32_t x) noexcept
{
    return static_cast<float> (x) * 4.656612873077393e-10f - 1.0f; // x * 2^-31 - 1
}

/** A generator state as a value in [0, 1). */
inline float toUnipolar (std::uint32_t x) noexcept
{
    return 0.5f * toBipolar (x) + 0.5f;
}

} // namespace schluerf
