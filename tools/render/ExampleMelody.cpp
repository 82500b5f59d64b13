/*
 * Turns two constant note tables, written in beats, into the bytes of a three-track MIDI file.
 * Asking for the bytes builds the file anew: each table becomes a sequence of note-ons and
 * note-offs in ticks, the sequence is closed at a common end, and the tracks go in after one that
 * holds tempo and time signature. Nothing is kept between calls, so the output depends on the
 * constants alone.
 */
#include "tools/render/ExampleMelody.h"

namespace render
{

namespace
{
    struct Note
    {
        double startBeat;
        double lengthBeats;
        int noteNumber;
        int velocity;
    };

    /** Right hand: opens alone on C5, climbs, plays two triads, runs down, jumps to the top and
        holds a chord. */
    constexpr Note melodyNotes[] = {
        { 0.0, 1.0, 72, 100 }, { 1.0, 0.5, 76, 92 },   { 1.5, 0.5, 79, 92 },   { 2.0, 1.0, 84, 108 },
        { 3.0, 1.0, 79, 96 },  { 4.0, 2.0, 65, 90 },   { 4.0, 2.0, 69, 90 },   { 4.0, 2.0, 72, 96 },
        { 6.0, 2.0, 67, 90 },  { 6.0, 2.0, 71, 90 },   { 6.0, 2.0, 74, 96 },   { 8.0, 0.5, 76, 100 },
        { 8.5, 0.5, 74, 88 },  { 9.0, 0.5, 72, 96 },   { 9.5, 0.5, 71, 88 },   { 10.0, 1.0, 69, 100 },
        { 11.0, 1.0, 67, 92 }, { 12.0, 0.5, 88, 104 }, { 12.5, 0.5, 91, 104 }, { 13.0, 1.0, 96, 112 },
        { 16.0, 4.0, 60, 84 }, { 16.0, 4.0, 64, 84 },  { 16.0, 4.0, 67, 84 },  { 16.0, 1.0, 79, 100 },
        { 17.0, 1.0, 77, 96 }, { 18.0, 2.0, 76, 100 },
    };

    /** Left hand: enters on beat 3, goes down to C1 alone and ends the tune with a long C3 alone. */
    constexpr Note bassNotes[] = {
        { 2.0, 2.0, 48, 104 },  { 4.0, 2.0, 41, 104 },  { 6.0, 2.0, 43, 104 },  { 8.0, 2.0, 45, 100 },
        { 10.0, 2.0, 40, 100 }, { 12.0, 1.0, 36, 110 }, { 13.0, 1.0, 31, 110 }, { 14.0, 2.0, 24, 120 },
        { 16.0, 4.0, 36, 96 },  { 20.0, 4.0, 48, 110 },
    };

    // The last bass note starts at beat 20 and lasts 4, so it ends exactly here; a longer table
    // needs a larger value.
    constexpr double lengthInBeats = 24.0;
    constexpr int melodyChannel = 1;
    constexpr int bassChannel = 2;

    double ticks (double beats)
    {
        // At 960 ticks to the quarter note, beat 1.5 becomes tick 1440.
        return beats * ExampleMelody::ticksPerQuarterNote;
    }

    // The array's size is deduced from the table, so adding a note needs no count changed.
    template <size_t numNotes>
    juce::MidiMessageSequence makeTrack (const char* name, int channel, const Note (&notes)[numNotes])
    {
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::textMetaEvent (3, name), 0.0);

        // addEvent inserts by timestamp, so a long chord's note-offs at beat 20 still land behind
        // the notes that start at 17 and 18.
        for (const auto& note : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, note.noteNumber, (juce::uint8) note.velocity),
                            ticks (note.startBeat));
            track.addEvent (juce::MidiMessage::noteOff (channel, note.noteNumber),
                            ticks (note.startBeat + note.lengthBeats));
        }

        return track;
    }

    void finishTrack (juce::MidiMessageSequence& track)
    {
        // Must come after the track's other events, since events of equal time keep the order they
        // were added in. It also stretches the melody, silent from beat 20, to tick 23040.
        track.addEvent (juce::MidiMessage::endOfTrack(), ticks (lengthInBeats));
        track.updateMatchedPairs();
    }
} // namespace

namespace ExampleMelody
{
    juce::MidiFile create()
    {
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::textMetaEvent (3, "Schluerforgel example"), 0.0);
        tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
        // The meta event takes microseconds per quarter note: 60,000,000 / 120 = 500,000.
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / beatsPerMinute)), 0.0);
        finishTrack (tempo);

        auto melody = makeTrack ("Melodie", melodyChannel, melodyNotes);
        finishTrack (melody);

        // The last C3 gets a touch of vibrato from the modulation wheel halfway through.
        auto bass = makeTrack ("Bass", bassChannel, bassNotes);
        bass.addEvent (juce::MidiMessage::controllerEvent (bassChannel, 1, 0), 0.0);
        bass.addEvent (juce::MidiMessage::controllerEvent (bassChannel, 1, 48), ticks (22.0));
        // Falls on the same tick as the track's end, so it has to be added before finishTrack.
        bass.addEvent (juce::MidiMessage::controllerEvent (bassChannel, 1, 0), ticks (lengthInBeats));
        finishTrack (bass);

        juce::MidiFile file;
        // Has to be the resolution that ticks() multiplies by, or the whole tune would change
        // speed.
        file.setTicksPerQuarterNote (ticksPerQuarterNote);
        file.addTrack (tempo);
        file.addTrack (melody);
        file.addTrack (bass);
        return file;
    }

    juce::MemoryBlock write()
    {
        juce::MemoryOutputStream stream;
        create().writeTo (stream, 1);
        return stream.getMemoryBlock();
    }
} // namespace ExampleMelody
} // namespace render
