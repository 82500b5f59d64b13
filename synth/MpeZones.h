#pragma once

#include <array>
#include <cstdint>

namespace schluerf
{

/** The zones of MIDI Polyphonic Expression, as an MPE controller sets them up: the lower zone has
    its master channel on 1 and its member channels upwards from 2, the upper zone its master on 16
    and its members downwards from 15.

    The MPE Configuration Message (RPN 6 on channel 1 or 16: controller 101 = 0, 100 = 6, then
    data entry 6 = the number of member channels, 0 switching the zone off) makes a zone and sets
    its bend ranges back to 48 semitones for its notes and 2 for its master channel; a zone that
    then leaves fewer than one free channel shrinks the other one. RPN 0 (the bend range, the data
    entry's coarse value in semitones, 0..96) on a master channel sets the zone's range, on a
    member channel its notes'. The coarse data entry sends a registered parameter; choosing a new
    parameter (101, 100, or 99, 98 for a non-registered one) forgets the value sent before.

    No allocation, no locks. */
class MpeZones
{
public:
    struct Zone
    {
        bool lower = true;
        int members = 0; // member channels; 0: the zone is off
        int perNoteBendRange = 48;
        int masterBendRange = 2;

        bool isActive() const noexcept { return members > 0; }
        int masterChannel() const noexcept { return lower ? 1 : 16; }
        int firstMember() const noexcept { return lower ? 2 : 15; }
        int lastMember() const noexcept { return lower ? 1 + members : 16 - members; }
        bool isMember (int channel) const noexcept
        {
            return lower ? (channel > 1 && channel <= lastMember()) : (channel < 16 && channel >= lastMember());
        }
        bool uses (int channel) const noexcept { return isMember (channel) || channel == masterChannel(); }
    };

    /** Reads a controller on a channel (1..16); returns true when it changed a zone or a bend
        range. */
    bool controller (int channel, int number, int value) noexcept;

    /** Whether some zone is on. */
    bool isActive() const noexcept { return lowerZone.isActive() || upperZone.isActive(); }

    /** The zone that plays on a channel (1..16), or null outside every zone. */
    const Zone* zoneOf (int channel) const noexcept;

    /** The first and last member channel of the zone whose master channel this is; false (and
        nothing written) for any other channel. */
    bool membersMasteredBy (int channel, int& first, int& last) const noexcept;

private:
    void setZone (bool lower, int members, int perNoteRange, int masterRange) noexcept;
    bool registeredParameter (int channel, int number, int value) noexcept;

    /** What a channel's registered-parameter controllers chose so far; 0xff: nothing yet. */
    struct ParameterChoice
    {
        std::uint8_t numberHigh = 0xff;
        std::uint8_t numberLow = 0xff;
        bool registered = true;
    };

    std::array<ParameterChoice, 16> choices{};
    Zone lowerZone{ true };
    Zone upperZone{ false };
};

} // namespace schluerf
