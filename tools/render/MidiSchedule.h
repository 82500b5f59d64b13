#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{

/** The events of every track of a MIDI file, merged into one list and placed on the sample
    grid of a render, ready to be handed out block by block. */
class MidiSchedule
{
public:
    /** Reads a standard MIDI file. Tempo changes and SMPTE timing are honoured; meta events
        (tempo, names, end of track) are dropped since the instrument has no use for them, and
        system-exclusive messages kept (MIDI Tuning Standard messages retune the notes after
        them). Only a regular file is read, of at most MidiFileReader::maxFileBytes. */
    juce::Result load (const juce::File& midiFile, double sampleRate);

    /** Builds the schedule from a sequence whose timestamps are in seconds. */
    void setEvents (const juce::MidiMessageSequence& sequenceInSeconds, double sampleRate);

    /** Adds every event that falls into [blockStart, blockStart + numSamples) to the buffer,
        at its offset inside the block. */
    void addEventsForBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer) const;

    /** The sample position of the last event, or 0 for an empty schedule. */
    juce::int64 getLastEventSample() const noexcept;

    int getNumEvents() const noexcept { return (int) events.size(); }
    int getNumNoteOns() const noexcept { return numNoteOns; }

private:
    void add (double seconds, juce::MidiMessage message, double sampleRate);
    void sortEvents();

    struct ScheduledMessage
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    std::vector<ScheduledMessage> events;
    int numNoteOns = 0;
};
} // namespace render
