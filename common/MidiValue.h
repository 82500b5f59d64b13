#pragma once

namespace schluerf::midi
{
/** The middle of a 14-bit MIDI value (0..16383): the pitch wheel at rest, and no offset in a
    MIDI Tuning Standard message that carries its cents in 14 bits. */
inline constexpr int centreOf14Bits = 8192;
} // namespace schluerf::midi
