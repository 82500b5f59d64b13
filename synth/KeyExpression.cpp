/*
 * Remembers the last wheel, pressure and timbre of every channel and works out a note's expression
 * from them only when asked. process() stores raw MIDI values and hands the controllers it does
 * not use itself to the zones. expressionOf() then looks up the channel's zone and combines the
 * values, so a change of zones or bend ranges counts from the next call without touching what is
 * stored.
 */
#include "synth/KeyExpression.h"

#include "engine/Voice.h"
#include "instrument/Midi.h"

#include <algorithm>

namespace schluerf
{

KeyExpression::KeyExpression() noexcept
{
    // The arrays start at zero, which for a wheel means bent fully down, so each channel is put at
    // rest first.
    for (int channel = 1; channel <= 16; ++channel)
        resetChannel (channel);
}

void KeyExpression::resetChannel (int channel) noexcept
{
    const auto c = static_cast<std::size_t> (channel);
    wheel[c] = schluerf::Midi::pitchWheelCentre;
    pressure[c] = 0;
    timbre[c] = schluerf::Midi::timbreCentre;
}

bool KeyExpression::process (const std::uint8_t* data, int size) noexcept
{
    // Lets through only channel messages that begin with their status byte; system messages start
    // at 0xf0.
    if (size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
        return false;

    const int channel = (data[0] & 0x0f) + 1;
    const auto c = static_cast<std::size_t> (channel);

    // A message from a broken sender may carry data bytes above 127: it means nothing here.
    for (int i = 1; i < size; ++i)
        if (data[i] > 127)
            return false;

    const int kind = data[0] & 0xf0;
    // A missing data byte reads as 0.
    const int first = size > 1 ? data[1] : 0;
    const int second = size > 2 ? data[2] : 0;

    // A note-on with velocity 0 is a note-off in MIDI, so it leaves the key's pressure alone.
    if (kind == 0x90 && second != 0)
    {
        // A key's aftertouch belongs to one press of it.
        keyPressure[c][static_cast<std::size_t> (first)] = 0;
        return false;
    }

    if (kind == 0xe0)
    {
        // The low seven bits come first: the bytes 0 and 64 give 64 * 128 = 8192, the middle of
        // 0..16383.
        wheel[c] = first | (second << 7);
        return true;
    }

    if (kind == 0xd0)
    {
        pressure[c] = first;
        // One value serves all the channels outside the zones, so the latest message wins,
        // whichever of them sent it.
        if (zones.zoneOf (channel) == nullptr)
            pressureEverywhere = first;
        return true;
    }

    if (kind == 0xa0)
    {
        keyPressure[c][static_cast<std::size_t> (first)] = static_cast<std::uint8_t> (second);
        return true;
    }

    if (kind != 0xb0)
        return false;

    if (first == 74)
    {
        timbre[c] = second;
        return true;
    }

    if (first == 121) // reset all controllers
    {
        resetChannel (channel);
        if (zones.zoneOf (channel) == nullptr)
            pressureEverywhere = 0;
        return true;
    }

    return zones.controller (channel, first, second);
}

KeyExpression::Expression KeyExpression::expressionOf (int channel, int note) const noexcept
{
    Expression expression;
    if (channel < 1 || channel > 16)
        return expression;

    const auto c = static_cast<std::size_t> (channel);
    const float ownTimbre = schluerf::Midi::timbreOf (timbre[c]);

    if (const auto* zone = zones.zoneOf (channel))
    {
        const auto master = static_cast<std::size_t> (zone->masterChannel());
        const float masterBend = pitchWheelToSemitones (wheel[master], static_cast<float> (zone->masterBendRange));

        // A note on the master channel takes the wheel once, with the master's range; the sum
        // below would count the same wheel twice.
        if (c == master)
        {
            expression.bend = masterBend;
            expression.pressure = schluerf::Midi::pressureOf (pressure[c]);
            expression.timbre = ownTimbre;
            return expression;
        }

        // A member's own bend on top of the zone's.
        expression.bend = pitchWheelToSemitones (wheel[c], static_cast<float> (zone->perNoteBendRange)) + masterBend;
        expression.pressure = schluerf::Midi::pressureOf (std::max (pressure[c], pressure[master]));
        // Timbres add up and are held within the range: 0.75 and 0.5 give 1, not 1.25.
        expression.timbre = std::clamp (ownTimbre + schluerf::Midi::timbreOf (timbre[master]), -1.0f, 1.0f);
        return expression;
    }

    expression.bend = pitchWheelToSemitones (wheel[c], static_cast<float> (schluerf::Midi::defaultMasterBendRange));
    // A note outside 0..127 has no entry in the table and counts as unpressed.
    const int keyValue = note >= 0 && note < 128 ? keyPressure[c][static_cast<std::size_t> (note)] : 0;
    expression.pressure = schluerf::Midi::pressureOf (std::max (keyValue, pressureEverywhere));
    expression.timbre = ownTimbre;
    return expression;
}

} // namespace schluerf
