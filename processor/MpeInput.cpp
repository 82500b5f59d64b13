/*
 * Turns MIDI into the bend, pressure and timbre of each note. process() files raw positions by
 * channel and key or changes the zone layout, and expressionOf() works a note's expression out of
 * them only when asked, so a new mode, range or zone also counts for notes already sounding.
 * zoneOf() decides for both whether a channel plays as MPE. The fields are plain and unguarded, so
 * calls must not overlap across threads.
 */
#include "processor/MpeInput.h"

#include "engine/Voice.h"

#include <algorithm>

namespace processor
{

namespace
{
    /** An RPN's value in semitones: the data entry's MSB, whether or not an LSB came with it. */
    int semitonesOf (const juce::MidiRPNMessage& rpn) noexcept
    {
        // With an LSB the value is MSB * 128 + LSB: 12 semitones and an LSB of 64 arrive as 1600,
        // and 1600 >> 7 is 12 again. The fraction is dropped.
        return rpn.is14BitValue ? rpn.value >> 7 : rpn.value;
    }
} // namespace

MpeInput::MpeInput()
{
    // The arrays start at zero, which for a wheel is the bottom of its travel and not its rest, so
    // every channel is put at its centre before the first message.
    for (int channel = 1; channel <= 16; ++channel)
        resetChannel (channel);
}

void MpeInput::setMode (Mode newMode) noexcept
{
    // The layout stays as it is: a zone configured before switching off is back when MPE is
    // switched on again.
    mode = newMode;
}

void MpeInput::setBendRanges (int perNote, int master) noexcept
{
    perNoteRange = schluerf::Midi::bendRangeWithinLimits (perNote);
    masterRange = schluerf::Midi::bendRangeWithinLimits (master);

    // Each zone keeps its member count, so an inactive one stays inactive but still takes the
    // ranges. zoneOf() reads them from the lower zone when MPE is forced on.
    const auto lower = layout.getLowerZone();
    const auto upper = layout.getUpperZone();
    layout.setLowerZone (lower.numMemberChannels, perNoteRange, masterRange);
    layout.setUpperZone (upper.numMemberChannels, perNoteRange, masterRange);
}

bool MpeInput::isActive() const noexcept
{
    return mode == Mode::on || (mode == Mode::automatic && layout.isActive());
}

std::optional<juce::MPEZone> MpeInput::zoneOf (int channel) const noexcept
{
    if (mode == Mode::off)
        return std::nullopt;

    // A configured zone goes before the forced one, even in mode on: with a lower zone of 5
    // members, channels 1 to 6 play MPE and channel 9 plays as a plain keyboard.
    if (layout.isActive())
    {
        for (const auto& zone : { layout.getLowerZone(), layout.getUpperZone() })
            if (zone.isActive() && zone.isUsing (channel))
                return zone;
        return std::nullopt;
    }

    // The forced zone is built anew for each question and never stored, so the layout still tells
    // whether a configuration message came.
    if (mode == Mode::on)
    {
        const auto lower = layout.getLowerZone();
        return juce::MPEZone (juce::MPEZone::Type::lower, 15, lower.perNotePitchbendRange, lower.masterPitchbendRange);
    }

    return std::nullopt;
}

void MpeInput::setRange (const juce::MPEZone& zone, bool master, int semitones) noexcept
{
    // One message changes one range, and the other is carried over from the zone: 12 on a member
    // channel turns 48 and 2 into 12 and 2.
    const int perNote = master ? zone.perNotePitchbendRange : schluerf::Midi::bendRangeWithinLimits (semitones);
    const int masterBend = master ? schluerf::Midi::bendRangeWithinLimits (semitones) : zone.masterPitchbendRange;

    // A forced zone is not in the layout; its ranges are the lower zone's.
    const int members = layout.isActive() ? zone.numMemberChannels : layout.getLowerZone().numMemberChannels;
    if (zone.isLowerZone())
        layout.setLowerZone (members, perNote, masterBend);
    else
        layout.setUpperZone (members, perNote, masterBend);

    perNoteRange = perNote;
    masterRange = masterBend;
}

void MpeInput::resetChannel (int channel) noexcept
{
    wheel[static_cast<std::size_t> (channel)] = schluerf::Midi::pitchWheelCentre;
    pressure[static_cast<std::size_t> (channel)] = 0;
    timbre[static_cast<std::size_t> (channel)] = schluerf::Midi::timbreCentre;
}

bool MpeInput::process (const juce::MidiMessage& message) noexcept
{
    // Messages without a channel, such as system exclusive, report 0 and stop here, which keeps
    // every index below within 1 to 16.
    const int channel = message.getChannel();
    if (channel < 1 || channel > 16)
        return false;
    const auto c = static_cast<std::size_t> (channel);

    // A message from a broken sender may carry data bytes above 127: it means nothing here.
    const auto* data = message.getRawData();
    // The note number is the raw data byte, so this check also keeps the index into keyPressure
    // below 128.
    for (int i = 1; i < message.getRawDataSize(); ++i)
        if (data[i] > 127)
            return false;

    if (message.isNoteOn())
    {
        // A key's aftertouch belongs to one press of it.
        keyPressure[c][static_cast<std::size_t> (message.getNoteNumber())] = 0;
        return false;
    }

    if (message.isPitchWheel())
    {
        wheel[c] = message.getPitchWheelValue();
        return true;
    }

    if (message.isChannelPressure())
    {
        // Outside the zones one value serves all channels and the latest sender wins: 90 on
        // channel 3, then 40 on channel 5, leaves every plain key at 40.
        pressure[c] = message.getChannelPressureValue();
        if (! zoneOf (channel).has_value())
            pressureEverywhere = pressure[c];
        return true;
    }

    if (message.isAftertouch())
    {
        keyPressure[c][static_cast<std::size_t> (message.getNoteNumber())] =
            static_cast<std::uint8_t> (message.getAfterTouchValue());
        return true;
    }

    if (! message.isController())
        return false;

    return controllerMoves (channel, message.getControllerNumber(), message.getControllerValue());
}

bool MpeInput::controllerMoves (int channel, int number, int value) noexcept
{
    if (number == 74)
    {
        timbre[static_cast<std::size_t> (channel)] = value;
        return true;
    }

    if (number == 121) // reset all controllers
    {
        // The wheel, pressure and timbre of this channel go back to rest. Outside a zone the
        // shared pressure is cleared as well, whichever channel had set it.
        resetChannel (channel);
        if (! zoneOf (channel).has_value())
            pressureEverywhere = 0;
        return true;
    }

    // The detector remembers earlier controllers and answers true only when a parameter is
    // complete: 101 and 100 at 0 return false here, then 6 at 12 gives a bend range of 12
    // semitones.
    juce::MidiRPNMessage rpn{};
    if (! rpnDetector.parseControllerMessage (channel, number, value, rpn) || rpn.isNRPN)
        return false;

    return registeredParameterMoves (channel, rpn);
}

bool MpeInput::registeredParameterMoves (int channel, const juce::MidiRPNMessage& rpn) noexcept
{
    if (rpn.parameterNumber == juce::MPEMessages::zoneLayoutMessagesRpnNumber)
    {
        // The configuration message: on channel 1 the lower zone, on 16 the upper one, with this
        // many member channels (0 switches the zone off) and its bend ranges back at 48 and 2.
        const int members = semitonesOf (rpn);
        if (mode == Mode::off || members > 15 || (channel != 1 && channel != 16))
            return false;

        // Two zones share at most 14 member channels, and the framework shrinks the older one to
        // fit: a lower zone of 10 drops to 7 when an upper zone of 7 arrives.
        perNoteRange = schluerf::Midi::defaultPerNoteBendRange;
        masterRange = schluerf::Midi::defaultMasterBendRange;
        if (channel == 1)
            layout.setLowerZone (members, perNoteRange, masterRange);
        else
            layout.setUpperZone (members, perNoteRange, masterRange);
        return true;
    }

    if (rpn.parameterNumber == 0)
    {
        // The bend range: on a master channel the zone's, on a member channel its notes'.
        if (const auto zone = zoneOf (channel))
        {
            setRange (*zone, channel == zone->getMasterChannel(), semitonesOf (rpn));
            return true;
        }
    }

    // A bend range sent outside the zones ends here too, so plain channels keep their fixed range.
    return false;
}

juce::Range<int> MpeInput::membersMasteredBy (int channel) const noexcept
{
    const auto zone = zoneOf (channel);
    if (! zone.has_value() || zone->getMasterChannel() != channel)
        return {};

    // The upper zone counts its members downwards from 15: with 4 of them first is 15 and last is
    // 12. The range's end is exclusive, so the result is 12 to 16, meaning channels 12 to 15.
    const int first = zone->getFirstMemberChannel();
    const int last = zone->getLastMemberChannel();
    return { std::min (first, last), std::max (first, last) + 1 };
}

MpeInput::Expression MpeInput::expressionOf (int channel, int note) const noexcept
{
    Expression expression;
    if (channel < 1 || channel > 16)
        return expression;
    const auto c = static_cast<std::size_t> (channel);
    const float ownTimbre = schluerf::Midi::timbreOf (timbre[c]);

    if (const auto zone = zoneOf (channel))
    {
        const auto master = static_cast<std::size_t> (zone->getMasterChannel());
        const float masterBend =
            schluerf::pitchWheelToSemitones (wheel[master], static_cast<float> (zone->masterPitchbendRange));

        // A note on the master channel has the zone's bend as its own. Going on to the member's
        // sum would count the same wheel twice.
        if (c == master)
        {
            expression.bend = masterBend;
            expression.pressure = schluerf::Midi::pressureOf (pressure[c]);
            expression.timbre = ownTimbre;
            return expression;
        }

        // A member's own bend on top of the zone's; the master's pressure and timbre reach its
        // notes where they go further than their own.
        expression.bend =
            schluerf::pitchWheelToSemitones (wheel[c], static_cast<float> (zone->perNotePitchbendRange)) + masterBend;
        // The stronger pressure wins, while timbres add up within their limits: 30 against the
        // master's 80 gives 80, and 0.7 with 0.6 stops at 1.0.
        expression.pressure = schluerf::Midi::pressureOf (std::max (pressure[c], pressure[master]));
        expression.timbre = std::clamp (ownTimbre + schluerf::Midi::timbreOf (timbre[master]), -1.0f, 1.0f);
        return expression;
    }

    expression.bend = schluerf::pitchWheelToSemitones (wheel[c]);
    // Only here does the key number matter. One outside 0 to 127 counts as unpressed instead of
    // reading past the array.
    const int keyValue = juce::isPositiveAndBelow (note, 128) ? keyPressure[c][static_cast<std::size_t> (note)] : 0;
    expression.pressure = schluerf::Midi::pressureOf (std::max (keyValue, pressureEverywhere));
    expression.timbre = ownTimbre;
    return expression;
}
} // namespace processor
