#pragma once

#include "synth/MpeZones.h"

#include <array>
#include <cstdint>

namespace schluerf
{

/** Where each note's bend, pressure and timbre come from, read from the MIDI the instrument plays.

    In an MPE zone (MIDI Polyphonic Expression, set up by the controller's configuration message;
    see MpeZones) every note has a member channel of its own: that channel's pitch bend (48
    semitones by default), channel pressure and controller 74 belong to the note, and the zone's
    master channel bends all of its notes together (2 semitones by default); the master's pressure
    and timbre reach its notes where they go further than their own.

    Outside a zone everything is as on any keyboard: the channel's wheel bends its notes 2
    semitones, polyphonic aftertouch presses its key, channel pressure (on any channel outside the
    zones) every key, and controller 74 moves the timbre of the channel's notes. Controller 121
    resets the channel.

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

    /** The zones the controller set up. */
    const MpeZones& getZones() const noexcept { return zones; }

private:
    void resetChannel (int channel) noexcept;

    // By channel, 1..16 (0 unused): the last wheel position, pressure and controller 74.
    std::array<int, 17> wheel{};
    std::array<int, 17> pressure{};
    std::array<int, 17> timbre{};
    std::array<std::array<std::uint8_t, 128>, 17> keyPressure{};
    int pressureEverywhere = 0; // channel pressure outside the zones
    MpeZones zones;
};

} // namespace schluerf
