#include "tests/synth/ExpressionMidi.h"

#include "tests/synth/MidiWriting.h"

#include <cmath>
#include <vector>

namespace
{
using midiwriting::controller;
using midiwriting::note;
using midiwriting::ticks;

/** A registered (or non-registered) parameter's number and coarse value on a channel. */
void parameter (juce::MidiMessageSequence& track, int channel, int number, int value, double time,
                bool registered = true)
{
    controller (track, channel, registered ? 101 : 99, number >> 7, time);
    controller (track, channel, registered ? 100 : 98, number & 0x7f, time);
    controller (track, channel, 6, value, time);
}

void wheel (juce::MidiMessageSequence& track, int channel, int position, double time)
{
    track.addEvent (juce::MidiMessage::pitchWheel (channel, position), ticks (time));
}

void pressure (juce::MidiMessageSequence& track, int channel, int value, double time)
{
    track.addEvent (juce::MidiMessage::channelPressureChange (channel, value), ticks (time));
}

/** A sweep of a channel's wheel, pressure or controller 74 from `from` to `to`. */
template <typename Send>
void sweep (double start, double length, int from, int to, Send&& send)
{
    constexpr double step = 0.01;
    for (double t = 0.0; t <= length; t += step)
        send (static_cast<int> (std::lround (from + (to - from) * t / length)), start + t);
}

void sysEx (juce::MidiMessageSequence& track, const std::vector<int>& body, double time)
{
    std::vector<juce::uint8> bytes;
    for (const int byte : body)
        bytes.push_back (static_cast<juce::uint8> (byte));
    track.addEvent (juce::MidiMessage::createSysExMessage (bytes.data(), static_cast<int> (bytes.size())),
                    ticks (time));
}

/** A bulk tuning dump of program 0: every key `centsUp` cents above equal temperament (0..99),
    with its checksum, or a wrong one. */
std::vector<int> bulkDump (int centsUp, bool rightChecksum)
{
    std::vector<int> body = { 0x7e, 0x7f, 0x08, 0x01, 0x00 };
    for (const char c : std::string ("Kneipenstimmung "))
        body.push_back (c);
    const int fraction = centsUp * 16384 / 100;
    for (int key = 0; key < 128; ++key)
    {
        body.push_back (key);
        body.push_back (fraction >> 7);
        body.push_back (fraction & 0x7f);
    }
    int checksum = 0;
    for (const int byte : body)
        checksum ^= byte;
    body.push_back ((checksum & 0x7f) ^ (rightChecksum ? 0 : 1));
    return body;
}
} // namespace

namespace ExpressionMidi
{
juce::MidiFile mpe (bool configured)
{
    juce::MidiMessageSequence track;
    if (configured)
    {
        parameter (track, 1, 6, 7, 0.0);  // lower zone: master 1, members 2..8
        parameter (track, 16, 6, 3, 0.1); // upper zone: master 16, members 15..13
    }

    // Expression before the note: it sounds pressed and bright from its start.
    pressure (track, 2, 40, 0.2);
    controller (track, 2, 74, 110, 0.2);
    note (track, 2, 60, 100, 0.25, 1.5);
    sweep (0.4, 1.0, 8192, 12000, [&] (int v, double t) { wheel (track, 2, v, t); });
    sweep (0.4, 1.0, 40, 120, [&] (int v, double t) { pressure (track, 2, v, t); });

    note (track, 3, 64, 90, 0.3, 2.5);
    sweep (0.5, 1.2, 8192, 3000, [&] (int v, double t) { wheel (track, 3, v, t); });
    sweep (0.5, 1.2, 64, 10, [&] (int v, double t) { controller (track, 3, 74, v, t); });

    note (track, 4, 67, 80, 0.35, 2.0);
    sweep (0.6, 1.0, 0, 90, [&] (int v, double t) { pressure (track, 4, v, t); });

    // The master channel bends, presses and brightens the whole lower zone.
    sweep (1.0, 0.8, 8192, 16383, [&] (int v, double t) { wheel (track, 1, v, t); });
    sweep (1.0, 0.8, 0, 70, [&] (int v, double t) { pressure (track, 1, v, t); });
    sweep (1.2, 0.5, 64, 127, [&] (int v, double t) { controller (track, 1, 74, v, t); });
    note (track, 1, 55, 70, 1.1, 0.8);

    // The bend ranges: 12 semitones for the notes of the lower zone, 7 for its master.
    parameter (track, 3, 0, 12, 2.0);
    parameter (track, 1, 0, 7, 2.1);
    note (track, 5, 62, 100, 2.2, 0.6);
    sweep (2.3, 0.4, 8192, 0, [&] (int v, double t) { wheel (track, 5, v, t); });
    sweep (2.3, 0.4, 8192, 4000, [&] (int v, double t) { wheel (track, 1, v, t); });

    // The upper zone with its own master.
    note (track, 15, 72, 90, 0.5, 2.0);
    note (track, 14, 76, 90, 0.6, 2.0);
    sweep (0.8, 1.0, 8192, 2000, [&] (int v, double t) { wheel (track, 15, v, t); });
    sweep (0.9, 1.0, 8192, 16000, [&] (int v, double t) { wheel (track, 16, v, t); });
    sweep (0.9, 0.8, 0, 127, [&] (int v, double t) { pressure (track, 14, v, t); });

    // Outside both zones: a plain channel, its pressure pressing it and nothing else.
    note (track, 10, 48, 90, 0.4, 2.0);
    sweep (0.6, 0.8, 0, 100, [&] (int v, double t) { pressure (track, 10, v, t); });
    sweep (0.6, 0.8, 8192, 16383, [&] (int v, double t) { wheel (track, 10, v, t); });

    // The master's sustain pedal holds the zone's notes after their keys let go.
    controller (track, 1, 64, 127, 3.0);
    note (track, 6, 57, 90, 3.05, 0.2);
    note (track, 7, 69, 90, 3.1, 0.2);
    sweep (3.2, 0.6, 8192, 14000, [&] (int v, double t) { wheel (track, 6, v, t); });
    controller (track, 1, 64, 0, 3.9);

    // A non-registered parameter 6 is no configuration; an upper zone of ten shrinks the lower
    // one to four members, so channel 7 plays outside the zones.
    parameter (track, 16, 6, 10, 4.0, false);
    if (configured)
        parameter (track, 16, 6, 10, 4.1);
    note (track, 7, 60, 100, 4.2, 0.5);
    note (track, 3, 65, 100, 4.2, 0.5);
    sweep (4.3, 0.3, 8192, 12000, [&] (int v, double t) { wheel (track, 7, v, t); });
    sweep (4.3, 0.3, 8192, 12000, [&] (int v, double t) { wheel (track, 3, v, t); });

    // Both zones off: channel 2's wheel bends 2 semitones again.
    if (configured)
    {
        parameter (track, 1, 6, 0, 4.8);
        parameter (track, 16, 6, 0, 4.8);
    }
    note (track, 2, 60, 100, 4.9, 0.6);
    sweep (5.0, 0.4, 8192, 16383, [&] (int v, double t) { wheel (track, 2, v, t); });

    return midiwriting::fileOf ({ track });
}

juce::MidiFile tuningMessages (bool withTuning)
{
    juce::MidiMessageSequence track;
    const auto tuningMessage = [&] (const std::vector<int>& body, double time)
    {
        if (withTuning)
            sysEx (track, body, time);
    };

    note (track, 1, 60, 100, 0.0, 0.6);
    note (track, 1, 64, 100, 0.1, 0.6);

    // Single-note changes in real time: 60 a quarter tone up, 64 onto 63 and a half; the note
    // already sounding keeps its pitch, the next one takes the new.
    tuningMessage ({ 0x7f, 0x7f, 0x08, 0x02, 0x00, 0x02, 60, 60, 0x40, 0x00, 64, 63, 0x40, 0x00 }, 0.3);
    note (track, 1, 60, 100, 0.7, 0.5);
    note (track, 1, 64, 100, 0.8, 0.5);

    // With a bank, non-real-time, on the tick of the note-on it retunes.
    tuningMessage ({ 0x7e, 0x7f, 0x08, 0x07, 0x00, 0x00, 0x01, 67, 68, 0x00, 0x00 }, 1.3);
    note (track, 1, 67, 100, 1.3, 0.5);

    // Scale/octave, one byte per pitch class: C 20 cents down, E 14 down, G 2 up, B 12 down.
    tuningMessage ({ 0x7e, 0x7f, 0x08, 0x08, 0x03, 0x7f, 0x7f, 0x40 - 20, 0x40, 0x40, 0x40, 0x40 - 14, 0x40, 0x40,
                     0x40 + 2, 0x40, 0x40, 0x40, 0x40 - 12 },
                   1.9);
    for (const int key : { 48, 52, 55, 59, 60 })
        note (track, 1, key, 90, 2.0, 0.6);

    // Scale/octave, two bytes per pitch class, in real time: every class 30 cents up but D.
    std::vector<int> twoBytes = { 0x7f, 0x7f, 0x08, 0x09, 0x03, 0x7f, 0x7f };
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        const int value = 0x2000 + (pitchClass == 2 ? 0 : 0x2000 * 30 / 100);
        twoBytes.push_back (value >> 7);
        twoBytes.push_back (value & 0x7f);
    }
    tuningMessage (twoBytes, 2.7);
    for (const int key : { 50, 53, 57, 62 })
        note (track, 1, key, 90, 2.8, 0.6);

    // A bulk dump: every key 45 cents up; then one with a wrong checksum that changes nothing.
    tuningMessage (bulkDump (45, true), 3.5);
    tuningMessage (bulkDump (10, false), 3.55);
    for (const int key : { 45, 60, 72, 84 })
        note (track, 1, key, 90, 3.6, 0.7);

    return midiwriting::fileOf ({ track });
}
} // namespace ExpressionMidi
