#pragma once

#include <array>

namespace schluerf
{

/** The pitch of every MIDI key, on the MIDI note scale: 69 is 440 Hz and one unit is one
    equal-tempered semitone, so a key sounds at 440 * 2^((pitch - 69) / 12) Hz. A key that is not
    mapped stays silent.

    A plain value (no heap), so the audio thread can own one and retune it in place. A
    default-constructed tuning is equal temperament with pitch[k] exactly k, which keeps the voices
    bit-identical to playing the key number itself. */
struct Tuning
{
    static constexpr int numKeys = 128;

    /** Every pitch is kept between these frequencies: lower is no longer a tone, higher is
        beyond hearing. (The voice limits itself further, to 0.45 of the sample rate.) */
    static constexpr double minFrequency = 8.0;
    static constexpr double maxFrequency = 20000.0;

    /** The same limits on the pitch scale: 69 + 12 * log2 (8 / 440) and 69 + 12 * log2 (20000 / 440). */
    static constexpr double minPitch = -0.37631656229592636;
    static constexpr double maxPitch = 135.0762319922975;

    std::array<float, numKeys> pitch;
    std::array<bool, numKeys> mapped;

    /** Equal temperament, every key mapped. */
    Tuning() noexcept;

    /** True when every key is mapped and sits exactly on its own key number. */
    bool isEqualTemperament() const noexcept;

    /** The frequency a key sounds at, in Hz, for display: 0 for a silent key or one that does not exist. */
    double frequencyOf (int key) const noexcept;

    /** Gives a key a pitch, kept within the limits and rounded to float once, and maps it.
        Keys outside 0..127 are ignored. */
    void setPitch (int key, double newPitch) noexcept;

    static double pitchOfFrequency (double hz) noexcept;
    static double frequencyOfPitch (double pitch) noexcept;

    /** A pitch kept within minPitch..maxPitch and rounded to float. */
    static float limitedPitch (double pitch) noexcept;

    bool operator== (const Tuning& other) const noexcept { return pitch == other.pitch && mapped == other.mapped; }
    bool operator!= (const Tuning& other) const noexcept { return ! (*this == other); }
};

} // namespace schluerf
