#pragma once

#include <cstdint>
#include <cstring>

namespace testsupport
{
/** A float with the given bits: quiet and signalling NaNs with any payload, infinities, as a
    careless host can hand them over. */
inline float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace testsupport
