#include "tests/synth/DenseMidi.h"

#include "tests/synth/MidiWriting.h"

#include <cstdint>

namespace
{
using midiwriting::controller;
using midiwriting::note;
using midiwriting::ticks;

/** The same numbers on every machine: a 32-bit linear congruential generator. */
struct Sequence
{
    std::uint32_t state;

    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

    int upTo (int count) { return static_cast<int> (next() % static_cast<std::uint32_t> (count)); }
    double between (double low, double high) { return low + (high - low) * (next() % 100000u) / 100000.0; }
};

/** Channel 1: chords that overlap, held through the sustain pedal, under a pitch wheel sweep. */
juce::MidiMessageSequence chords()
{
    juce::MidiMessageSequence track;
    const int roots[] = { 48, 53, 55, 50, 57, 52, 60, 45 };
    for (int i = 0; i < 8; ++i)
        for (const int step : { 0, 4, 7, 12, 16, 19 })
            note (track, 1, roots[i] + step, 70 + 5 * i, 0.5 * i, 1.5);

    controller (track, 1, 64, 127, 2.0);
    controller (track, 1, 64, 0, 4.25);

    // The same key again while the pedal still holds it.
    note (track, 1, 60, 100, 2.6, 0.2);
    note (track, 1, 60, 90, 3.1, 0.2);

    for (double t = 1.0; t < 3.0; t += 0.01)
        track.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + static_cast<int> (6000.0 * std::sin (t * 5.0))),
                        ticks (t));
    track.addEvent (juce::MidiMessage::pitchWheel (1, 8192), ticks (3.0));
    return track;
}

/** Channel 2: a wide cluster held by the sostenuto pedal, under the modulation wheel, pressure and
    timbre. */
juce::MidiMessageSequence cluster()
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < 20; ++i)
        note (track, 2, 40 + 2 * i, 60 + i, 3.0 + 0.01 * i, 2.0);

    controller (track, 2, 66, 127, 3.3);
    note (track, 2, 90, 80, 3.5, 0.3); // struck after the pedal: not held by it
    controller (track, 2, 66, 0, 6.0);

    for (double t = 2.5; t < 5.0; t += 0.02)
    {
        controller (track, 2, 1, static_cast<int> ((t - 2.5) / 2.5 * 127.0), t);
        controller (track, 2, 74, 64 + static_cast<int> (60.0 * std::sin (t * 3.0)), t + 0.005);
        track.addEvent (juce::MidiMessage::channelPressureChange (2, static_cast<int> ((t - 2.5) * 50.0) % 128),
                        ticks (t + 0.01));
    }
    controller (track, 2, 1, 0, 5.5);
    return track;
}

/** Channel 3: repeated notes ending as velocity-0 note-ons, aftertouch on single keys, a wheel,
    then all notes off, reset all controllers and a burst of forty notes on one instant. */
juce::MidiMessageSequence bursts()
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < 24; ++i)
        note (track, 3, 72 + (i % 5), 110 - i, 0.25 + 0.125 * i, 0.1, true);

    for (int i = 0; i < 10; ++i)
        track.addEvent (juce::MidiMessage::aftertouchChange (3, 72 + (i % 5), 10 * i), ticks (0.3 + 0.25 * i));

    note (track, 3, 84, 100, 5.8, 3.0);
    note (track, 3, 86, 100, 5.9, 3.0);
    track.addEvent (juce::MidiMessage::pitchWheel (3, 14000), ticks (6.0));
    controller (track, 3, 123, 0, 6.5);
    controller (track, 3, 121, 0, 6.6);

    for (int i = 0; i < 40; ++i)
        note (track, 3, 30 + 2 * i, 50 + i, 7.0, 0.6 + 0.01 * i);

    // The ends of the keyboard.
    note (track, 3, 0, 127, 7.8, 0.5);
    note (track, 3, 127, 127, 7.8, 0.5);
    note (track, 3, 21, 127, 8.0, 0.3);
    return track;
}

/** Channel 4 and others: notes scattered by a fixed random sequence, some all sound off. */
juce::MidiMessageSequence scattered()
{
    juce::MidiMessageSequence track;
    Sequence random{ 20261218u };
    for (int i = 0; i < 150; ++i)
    {
        const int channel = 4 + random.upTo (4);
        note (track, channel, 24 + random.upTo (84), 20 + random.upTo (108), random.between (0.0, 8.5),
              random.between (0.02, 2.0));
    }
    controller (track, 5, 120, 0, 4.0);
    controller (track, 6, 64, 127, 1.0);
    controller (track, 6, 64, 0, 6.0);
    return track;
}
} // namespace

namespace DenseMidi
{
juce::MidiFile create()
{
    return midiwriting::fileOf ({ chords(), cluster(), bursts(), scattered() });
}
} // namespace DenseMidi
