#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "instrument/Midi.h"

#include <array>
#include <cstdint>
#include <optional>

namespace processor
{

/** Where each note's own bend, pressure and timbre come from, read from the MIDI the instrument
    plays.

    In an MPE zone (MIDI Polyphonic Expression) every note has a member channel of its own: that
    channel's pitch bend (48 semitones by default), channel pressure and controller 74 belong to the
    note, and the zone's master channel bends all of its notes together (2 semitones by default).
    The zones follow the MPE Configuration Message (RPN 6) on a master channel, the bend ranges
    RPN 0, kept in the framework's zone layout. Switched on by force, without a configuration
    message, the lower zone spans all 15 member channels.

    Outside a zone everything is as on any keyboard: the channel's wheel bends 2 semitones,
    polyphonic aftertouch presses its key, channel pressure (on any channel) every key, and
    controller 74 moves the timbre of the channel's notes.

    For the audio thread: no allocation, no locks. */
class MpeInput
{
public:
    enum class Mode
    {
        automatic, // MPE where a configuration message made a zone
        on,        // MPE always: a configured zone, or else the lower zone on channels 2 to 16
        off        // never MPE; configuration messages are ignored
    };

    /** A note's expression, as the voice takes it. */
    struct Expression
    {
        float bend = 0.0f;     // semitones
        float pressure = 0.0f; // 0..1
        float timbre = 0.0f;   // -1..1, 0 at rest
    };

    MpeInput();

    void setMode (Mode newMode) noexcept;
    Mode getMode() const noexcept { return mode; }

    /** The bend ranges in semitones (0..96) of every zone's member channels and master channel. */
    void setBendRanges (int perNote, int master) noexcept;

    /** The bend ranges last set here, by RPN 0 or by a configuration message (which sets a zone's
        back to 48 and 2). */
    int getPerNoteBendRange() const noexcept { return perNoteRange; }
    int getMasterBendRange() const noexcept { return masterRange; }

    /** Whether some channel plays MPE now. */
    bool isActive() const noexcept;

    /** Reads one message; returns true when it may move a sounding note's expression. Every
        message goes through here, notes too. */
    bool process (const juce::MidiMessage& message) noexcept;

    /** The member channels of the zone whose master channel this is (empty for any other
        channel): what its sustain pedal holds. */
    juce::Range<int> membersMasteredBy (int channel) const noexcept;

    /** The expression of a note on a channel (1..16) right now. */
    Expression expressionOf (int channel, int note) const noexcept;

private:
    /** The zone a channel plays in, if any, with the mode taken into account. */
    std::optional<juce::MPEZone> zoneOf (int channel) const noexcept;

    void setRange (const juce::MPEZone& zone, bool master, int semitones) noexcept;
    void resetChannel (int channel) noexcept;

    /** A controller on a channel (1..16): the timbre, a reset, or part of a registered parameter.
        Returns whether it moves the keys' expression or the zones. */
    bool controllerMoves (int channel, int number, int value) noexcept;

    /** A registered parameter, complete: the zones' configuration or a bend range. */
    bool registeredParameterMoves (int channel, const juce::MidiRPNMessage& rpn) noexcept;

    juce::MPEZoneLayout layout;
    juce::MidiRPNDetector rpnDetector;
    Mode mode = Mode::automatic;
    int perNoteRange = schluerf::Midi::defaultPerNoteBendRange;
    int masterRange = schluerf::Midi::defaultMasterBendRange;

    // By channel, 1..16 (0 unused): the last wheel position, pressure and controller 74.
    std::array<int, 17> wheel{};
    std::array<int, 17> pressure{};
    std::array<int, 17> timbre{};
    std::array<std::array<std::uint8_t, 128>, 17> keyPressure{};
    int pressureEverywhere = 0; // channel pressure outside the zones
};
} // namespace processor
