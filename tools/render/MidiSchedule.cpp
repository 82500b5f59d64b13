#include "tools/render/MidiSchedule.h"

#include <algorithm>
#include <cmath>

juce::Result MidiSchedule::load (const juce::File& midiFile, double sampleRate)
{
    const auto path = midiFile.getFullPathName();

    if (midiFile.isDirectory())
        return juce::Result::fail ("cannot read the MIDI file " + path + ": it is a directory");

    if (! midiFile.existsAsFile())
        return juce::Result::fail ("cannot find the MIDI file " + path);

    juce::FileInputStream input (midiFile);

    if (! input.openedOk())
        return juce::Result::fail ("cannot read the MIDI file " + path + ": " + input.getStatus().getErrorMessage());

    juce::MidiFile file;

    if (! file.readFrom (input))
        return juce::Result::fail (path + " is not a standard MIDI file");

    file.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;

    for (int track = 0; track < file.getNumTracks(); ++track)
        merged.addSequence (*file.getTrack (track), 0.0);

    setEvents (merged, sampleRate);
    return juce::Result::ok();
}

void MidiSchedule::setEvents (const juce::MidiMessageSequence& sequenceInSeconds, double sampleRate)
{
    events.clear();
    numNoteOns = 0;

    for (const auto* holder : sequenceInSeconds)
    {
        const auto& message = holder->message;

        if (message.isMetaEvent() || message.isSysEx())
            continue;

        const auto seconds = juce::jmax (0.0, message.getTimeStamp());
        events.push_back ({ (juce::int64) std::llround (seconds * sampleRate), message });

        if (message.isNoteOn())
            ++numNoteOns;
    }

    // Tracks are merged in file order; at the same sample a note-off goes before a note-on,
    // so a key struck again on the beat is not silenced by the end of its previous note.
    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b)
                      {
                          if (a.sample != b.sample)
                              return a.sample < b.sample;

                          return a.message.isNoteOff() && ! b.message.isNoteOff();
                      });
}

void MidiSchedule::addEventsForBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& buffer) const
{
    const auto first = std::lower_bound (events.begin(), events.end(), blockStart,
                                         [] (const Event& event, juce::int64 sample) { return event.sample < sample; });

    const auto blockEnd = blockStart + numSamples;

    for (auto it = first; it != events.end() && it->sample < blockEnd; ++it)
        buffer.addEvent (it->message, (int) (it->sample - blockStart));
}

juce::int64 MidiSchedule::getLastEventSample() const noexcept
{
    return events.empty() ? 0 : events.back().sample;
}
