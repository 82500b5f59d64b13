#pragma once

// What the equivalence tests' MIDI files are written with: seconds at 120 beats per minute as
// ticks, notes and controllers on a track, and the tracks as a file behind a tempo track.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <initializer_list>

namespace midiwriting
{
inline constexpr int ticksPerQuarterNote = 960;
inline constexpr double ticksPerSecond = ticksPerQuarterNote * 2.0; // 120 beats per minute

inline double ticks (double seconds)
{
    return std::round (seconds * ticksPerSecond);
}

inline void note (juce::MidiMessageSequence& track, int channel, int key, int velocity, double start, double length,
                  bool offAsVelocityZero = false)
{
    track.addEvent (juce::MidiMessage::noteOn (channel, key, static_cast<juce::uint8> (velocity)), ticks (start));
    const auto off = offAsVelocityZero ? juce::MidiMessage::noteOn (channel, key, static_cast<juce::uint8> (0))
                                       : juce::MidiMessage::noteOff (channel, key);
    track.addEvent (off, ticks (start + length));
}

inline void controller (juce::MidiMessageSequence& track, int channel, int number, int value, double time)
{
    track.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), ticks (time));
}

inline juce::MidiFile fileOf (std::initializer_list<juce::MidiMessageSequence> tracks)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    file.addTrack (tempo);

    for (auto track : tracks)
    {
        track.updateMatchedPairs();
        file.addTrack (track);
    }
    return file;
}
} // namespace midiwriting
