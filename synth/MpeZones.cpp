/*
 * Turns a channel's stream of controllers into MPE zones. controller() collects the two halves of
 * a parameter number for each channel, and a data entry then passes the complete number to
 * registeredParameter(), which picks the new member count or bend range. Each change ends in
 * setZone(), the one place that writes the zones and keeps them from overlapping.
 */
#include "synth/MpeZones.h"

#include "instrument/Midi.h"

#include <algorithm>

namespace schluerf
{

namespace
{
    constexpr int configurationParameter = 6;
    constexpr int bendRangeParameter = 0;
} // namespace

bool MpeZones::controller (int channel, int number, int value) noexcept
{
    if (channel < 1 || channel > 16)
        return false;

    auto& choice = choices[static_cast<std::size_t> (channel - 1)];
    switch (number)
    {
        case 99:
        case 101:
            choice.numberHigh = static_cast<std::uint8_t> (value);
            // The latest of the four selecting controllers decides the kind, so a data entry after
            // 98 or 99 is not taken for a registered parameter.
            choice.registered = number == 101;
            return false;
        case 98:
        case 100:
            choice.numberLow = static_cast<std::uint8_t> (value);
            choice.registered = number == 100;
            return false;
        case 6:
            // Both halves start at 0xff, above any MIDI data value, so a data entry counts only
            // once both were chosen. Halves 0 and 6 give 0 * 128 + 6 = 6, the zone configuration.
            if (! choice.registered || choice.numberHigh > 127 || choice.numberLow > 127)
                return false;
            return registeredParameter (channel, (choice.numberHigh << 7) + choice.numberLow, value);
        default:
            return false;
    }
}

bool MpeZones::registeredParameter (int channel, int number, int value) noexcept
{
    if (number == configurationParameter)
    {
        if (value > 15 || (channel != 1 && channel != 16))
            return false;

        setZone (channel == 1, value, Midi::defaultPerNoteBendRange, Midi::defaultMasterBendRange);
        return true;
    }

    if (number == bendRangeParameter)
    {
        if (const auto* zone = zoneOf (channel))
        {
            const bool master = channel == zone->masterChannel();
            // The value goes to one of the two ranges, depending on the channel it came on; the
            // other is passed on as it was.
            const int perNote = master ? zone->perNoteBendRange : Midi::bendRangeWithinLimits (value);
            const int masterRange = master ? Midi::bendRangeWithinLimits (value) : zone->masterBendRange;
            setZone (zone->lower, zone->members, perNote, masterRange);
            return true;
        }
    }

    return false;
}

// The zone being set keeps its size and the other gives way. With 7 members in the upper zone,
// setting 10 in the lower makes 17, so the upper shrinks to 14 - 10 = 4: 14 members and two
// masters fill the 16 channels. A result of 0 or below means the other zone is off.
void MpeZones::setZone (bool lower, int members, int perNoteRange, int masterRange) noexcept
{
    members = std::clamp (members, 0, 15);
    auto& zone = lower ? lowerZone : upperZone;
    auto& other = lower ? upperZone : lowerZone;
    zone.members = members;
    zone.perNoteBendRange = Midi::bendRangeWithinLimits (perNoteRange);
    zone.masterBendRange = Midi::bendRangeWithinLimits (masterRange);

    // Both zones together leave at least one channel free: the other one gives way.
    if (members > 0 && zone.members + other.members >= 15)
        other.members = 14 - members;
}

const MpeZones::Zone* MpeZones::zoneOf (int channel) const noexcept
{
    for (const auto* zone : { &lowerZone, &upperZone })
        if (zone->isActive() && zone->uses (channel))
            return zone;
    return nullptr;
}

bool MpeZones::membersMasteredBy (int channel, int& first, int& last) const noexcept
{
    const auto* zone = zoneOf (channel);
    if (zone == nullptr || zone->masterChannel() != channel)
        return false;

    // The upper zone counts downwards: with 3 members its first is 15 and its last 13, reported as
    // 13 and 15.
    first = std::min (zone->firstMember(), zone->lastMember());
    last = std::max (zone->firstMember(), zone->lastMember());
    return true;
}

} // namespace schluerf
