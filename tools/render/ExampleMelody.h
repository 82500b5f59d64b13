#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{

/** The short tune shipped as examples/melody.mid: twelve seconds at 120 beats per minute with a
    melody and a bass track, a few chords, notes from the bottom to the top of the bar counter's
    range and two long held sounds at the end. */
namespace ExampleMelody
{
    constexpr int ticksPerQuarterNote = 960;
    constexpr double beatsPerMinute = 120.0;

    juce::MidiFile create();

    /** The file's bytes, as written to disk: a type 1 standard MIDI file. */
    juce::MemoryBlock write();
} // namespace ExampleMelody
} // namespace render
