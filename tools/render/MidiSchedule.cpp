/*
 * Turns the timed messages of a MIDI file or of a sequence into one list ordered by sample
 * position, from which a render takes its events block by block. Both ways of filling it clear the
 * list, pass each message through add() and sort at the end. The block lookup and the last-event
 * query rely on that order. Positions are fixed at the sample rate given while filling, so the
 * render must run at the same rate.
 */
#include "tools/render/MidiSchedule.h"

#include "processor/MidiAppender.h"
#include "processor/RegularFile.h"
#include "tools/render/MidiFileReader.h"

#include <algorithm>
#include <cmath>

namespace render
{

juce::Result MidiSchedule::load (const juce::File& midiFile, double sampleRate)
{
    const auto path = midiFile.getFullPathName();

    juce::MemoryBlock bytes;
    switch (processor::RegularFile::read (midiFile, MidiFileReader::maxFileBytes, bytes))
    {
        case processor::RegularFile::Problem::none:
            break;
        case processor::RegularFile::Problem::folder:
            return juce::Result::fail ("cannot read the MIDI file " + path + ": it is a directory");
        case processor::RegularFile::Problem::missing:
            return juce::Result::fail ("cannot find the MIDI file " + path);
        case processor::RegularFile::Problem::notRegular:
            return juce::Result::fail ("cannot read the MIDI file " + path +
                                       ": it is not a regular file (a pipe or a device)");
        case processor::RegularFile::Problem::tooBig:
            return juce::Result::fail ("cannot read the MIDI file " + path + ": it is larger than " +
                                       juce::String ((juce::int64) MidiFileReader::maxFileBytes / (1024 * 1024)) +
                                       " MiB, which no MIDI file for the instrument needs");
        case processor::RegularFile::Problem::unreadable:
            return juce::Result::fail ("cannot read the MIDI file " + path);
    }

    auto reading = MidiFileReader::read (bytes.getData(), bytes.getSize());
    if (! reading.ok())
    {
        // The match is by text: if the reader worded this problem differently, such files would
        // get the general message below.
        if (reading.problem.contains ("not a standard MIDI file"))
            return juce::Result::fail (path + " is not a standard MIDI file");
        return juce::Result::fail ("cannot play the MIDI file " + path + ": " + reading.problem);
    }

    // Cleared only once the file was read and parsed, so a failed load leaves the earlier schedule
    // intact.
    events.clear();
    numNoteOns = 0;
    events.reserve (reading.events.size());
    for (auto& event : reading.events)
        add (event.seconds, std::move (event.message), sampleRate);
    sortEvents();
    return juce::Result::ok();
}

// Rounds to the nearest sample: 0.5 s at 48000 Hz becomes 24000, and a negative time becomes 0.
// Appends without regard to order, so sortEvents() must follow.
void MidiSchedule::add (double seconds, juce::MidiMessage message, double sampleRate)
{
    if (message.isMetaEvent())
        return;

    // Far beyond any render's length, but still a whole number of samples.
    const auto sample = std::min (std::max (0.0, seconds) * sampleRate, 1.0e15);
    // JUCE takes a note-on with velocity 0 for a note-off, so it is not counted.
    if (message.isNoteOn())
        ++numNoteOns;
    events.push_back ({ (juce::int64) std::llround (sample), std::move (message) });
}

void MidiSchedule::sortEvents()
{
    // Tracks are merged in file order; at the same sample a note-off goes before a note-on,
    // so a key struck again on the beat is not silenced by the end of its previous note.
    const auto before = [] (const ScheduledMessage& a, const ScheduledMessage& b)
    {
        if (a.sample != b.sample)
            return a.sample < b.sample;

        // Two note-offs, or two messages of other kinds, compare as equal and keep their order in
        // the stable sort. At one sample, controller, note-off, note-on becomes note-off,
        // controller, note-on.
        return a.message.isNoteOff() && ! b.message.isNoteOff();
    };
    if (! std::is_sorted (events.begin(), events.end(), before))
        std::stable_sort (events.begin(), events.end(), before);
}

void MidiSchedule::setEvents (const juce::MidiMessageSequence& sequenceInSeconds, double sampleRate)
{
    events.clear();
    numNoteOns = 0;

    for (const auto* holder : sequenceInSeconds)
        add (holder->message.getTimeStamp(), holder->message, sampleRate);

    sortEvents();
}

void MidiSchedule::addEventsForBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer) const
{
    const auto first =
        std::lower_bound (events.begin(), events.end(), blockStart,
                          [] (const ScheduledMessage& event, juce::int64 sample) { return event.sample < sample; });

    // The end is exclusive, so adjoining blocks never share an event: from 512 with 256 samples,
    // an event at 700 gets offset 188 and one at 768 waits for the next block.
    const auto blockEnd = blockStart + numSamples;

    processor::MidiAppender appender (buffer);
    for (auto it = first; it != events.end() && it->sample < blockEnd; ++it)
        appender.add (it->message.getRawData(), it->message.getRawDataSize(), (int) (it->sample - blockStart));
}

juce::int64 MidiSchedule::getLastEventSample() const noexcept
{
    return events.empty() ? 0 : events.back().sample;
}
} // namespace render
