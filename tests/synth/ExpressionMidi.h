#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The MIDI files of the equivalence tests for what a controller sends beyond notes. */
namespace ExpressionMidi
{
/** An MPE controller, about six seconds: configuration messages make a lower zone of seven member
    channels and an upper zone of three; notes on several member channels with their own pitch
    bends (48 semitones), pressure and controller 74, some sent before the note, under the master
    channel's bend, pressure and timbre; RPN 0 on a member and on a master channel; the master's
    sustain pedal holding the zone's notes; a note outside both zones; a non-registered parameter
    6 that configures nothing; an upper zone that grows into the lower one; and the lower zone
    switched off again, its channels then playing as on any keyboard. Without `configured` the
    configuration messages are left out: every channel plays outside a zone. */
juce::MidiFile mpe (bool configured = true);

/** MIDI Tuning Standard messages between notes, about five seconds: single-note tuning changes
    (real time, and with a bank), scale/octave tunings of one and of two bytes, a bulk tuning dump,
    and a dump with a wrong checksum that changes nothing; one message on the same tick as a
    note-on. Without `withTuning` the messages are left out. */
juce::MidiFile tuningMessages (bool withTuning = true);
} // namespace ExpressionMidi
