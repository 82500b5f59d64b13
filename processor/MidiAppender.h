#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <climits>

namespace processor
{

/** Adds events to a MIDI buffer that come in time order, each in constant time. The framework's
    own addEvent searches the buffer from its start for every event, so a block dense with events
    (thousands at one instant, from a host or a file) would cost time growing with the square of
    their number. An event earlier than the last one added still goes where it belongs. */
class MidiAppender
{
public:
    explicit MidiAppender (juce::MidiBuffer& bufferToFill)
        : buffer (bufferToFill)
        , lastSample (bufferToFill.isEmpty() ? INT_MIN : bufferToFill.getLastEventTime())
    {
    }

    /** The bytes must be one whole message, as a MIDI buffer's events and messages are. */
    void add (const juce::uint8* bytes, int numBytes, int samplePosition)
    {
        if (numBytes <= 0 || numBytes > 0xffff)
            return;

        if (samplePosition < lastSample)
        {
            buffer.addEvent (bytes, numBytes, samplePosition);
            return;
        }

        // The buffer's own layout: the sample position, the size, then the bytes.
        auto& data = buffer.data;
        const int start = data.size();
        data.insertMultiple (start, 0, numBytes + static_cast<int> (sizeof (juce::int32) + sizeof (juce::uint16)));
        auto* d = data.begin() + start;
        juce::writeUnaligned<juce::int32> (d, samplePosition);
        d += sizeof (juce::int32);
        juce::writeUnaligned<juce::uint16> (d, static_cast<juce::uint16> (numBytes));
        d += sizeof (juce::uint16);
        std::memcpy (d, bytes, static_cast<std::size_t> (numBytes));
        lastSample = samplePosition;
    }

    void add (const juce::MidiMessageMetadata& event) { add (event.data, event.numBytes, event.samplePosition); }

private:
    juce::MidiBuffer& buffer;
    int lastSample;
};
} // namespace processor
