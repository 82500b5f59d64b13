#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A busy multi-track MIDI file for the equivalence tests: four channels at once, chords and a
    cluster that need more than 32 voices, a key struck again while it sounds, the sustain and
    sostenuto pedals, pitch wheels and the modulation wheel in sweeps, channel pressure,
    polyphonic aftertouch, controller 74, all notes off and reset all controllers, note-offs as
    note-ons at velocity 0, the lowest and highest keys, and a hundred and fifty notes scattered
    by a fixed random sequence. About nine seconds at 120 beats per minute. */
namespace DenseMidi
{
juce::MidiFile create();
}
