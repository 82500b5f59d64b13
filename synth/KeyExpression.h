#pragma once

#include <array>
#include <cstdint>

namespace schluerf
{

/** Where each note's bend, pressure and timbre come from, read from the MIDI the instrument plays,
    as on any keyboard: the channel's wheel bends its notes 2 semitones, polyphonic aftertouch
    presses its key, channel pressure (on any channel) every key, and controller 74 moves the
    timbre of the channel's notes; controller 121 resets the channel.

    (MIDI Polyphonic Expression zones are the plug-in's alone; here every channel plays outside
    a zone.)

    No allocation, no locks. */
class KeyExpression
{
public:
    /** A note's expression, as the voice takes it. */
    struct Expression
    {
        float bend = 0.0f;     // semitones
        float pressure = 0.0f; // 0..1
        float timbre = 0.0f;   // -1..1, 0 at rest
    };

    KeyExpression() noexcept;

    /** Reads one channel message (status with its channel, and its data bytes); returns true when
        it may move a sounding note's expression. Every message goes through here, notes too. */
    bool process (const std::uint8_t* data, int size) noexcept;

    /** The expression of a note on a channel (1..16) right now. */
    Expression expressionOf (int channel, int note) const noexcept;

private:
    void resetChannel (int channel) noexcept;

    // By channel, 1..16 (0 unused): the last wheel position, pressure and controller 74.
    std::array<int, 17> wheel{};
    std::array<int, 17> pressure{};
    std::array<int, 17> timbre{};
    std::array<std::array<std::uint8_t, 128>, 17> keyPressure{};
    int pressureEverywhere = 0;
};

} // namespace schluerf
