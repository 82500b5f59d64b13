/*
 * Queues a block's MIDI in offset order and then renders the block in pieces, so that each message
 * acts between two stretches of sound. Messages arrive through addEvent() and wait in two fixed
 * arrays, one for channel messages and one for system-exclusive ones. process() takes over the
 * settings, merges the two queues through renderUpTo(), empties them and sends the mix through the
 * output stage. The members `rendered` and `nextEvent` carry the position from one renderUpTo()
 * call to the next within a block.
 */
#include "synth/Instrument.h"

#include "synth/NoDenormals.h"

#include <algorithm>

namespace schluerf
{

Instrument::Instrument (bool scalarReference)
    : synth (scalarReference)
{
}

void Instrument::prepare (double sampleRate)
{
    synth.setSampleRate (sampleRate);
    outputStage.prepare (sampleRate, settings.gainDecibels);
    // Messages still waiting from before are dropped.
    numEvents = 0;
    numSysEx = 0;
    sysExBytesUsed = 0;
    // Has to follow outputStage.prepare(), which forgets the amount in use and so makes this call
    // set the room again.
    outputStage.setCellar (settings.cellar);
    outputStage.setGain (settings.gainDecibels);
}

bool Instrument::addEvent (int offset, const std::uint8_t* data, int size) noexcept
{
    // Tested before the size limit below, which would refuse a system-exclusive message longer
    // than 3 bytes.
    if (size > 0 && data[0] == 0xf0)
        return addSysEx (offset, data, size);

    if (numEvents >= maxEventsPerBlock || size < 1 || size > 3)
        return false;

    // Kept in the order of their offsets; one at the same offset as others goes after them.
    int position = numEvents;
    // With offsets 0, 10, 20 waiting, a new 10 moves the 20 up and stops at the old 10, landing
    // between them.
    while (position > 0 && events[static_cast<std::size_t> (position - 1)].offset > offset)
    {
        events[static_cast<std::size_t> (position)] = events[static_cast<std::size_t> (position - 1)];
        --position;
    }

    auto& event = events[static_cast<std::size_t> (position)];
    event.offset = offset;
    event.size = size;
    std::copy (data, data + size, event.data);
    ++numEvents;
    return true;
}

bool Instrument::addSysEx (int offset, const std::uint8_t* data, int size) noexcept
{
    // Compares with the room left rather than adding `size` to the bytes used, so a huge size
    // cannot overflow the sum.
    if (numSysEx >= maxSysExPerBlock || size > maxSysExBytesPerBlock - sysExBytesUsed)
        return false;

    int position = numSysEx;
    while (position > 0 && sysExes[static_cast<std::size_t> (position - 1)].offset > offset)
    {
        sysExes[static_cast<std::size_t> (position)] = sysExes[static_cast<std::size_t> (position - 1)];
        --position;
    }

    // Only the records are sorted; the bytes stay in order of arrival, and `start` finds them. An
    // 8-byte message at offset 100 followed by a 12-byte one at offset 50 gives the records {50,
    // 8, 12}, {100, 0, 8}.
    sysExes[static_cast<std::size_t> (position)] = { offset, sysExBytesUsed, size };
    std::copy (data, data + size, sysExBytes.begin() + sysExBytesUsed);
    sysExBytesUsed += size;
    ++numSysEx;
    return true;
}

void Instrument::setTuning (const Tuning& newTuning) noexcept
{
    pendingTuning = newTuning;
    tuningPending = true;
}

bool Instrument::takeTuningChange (TuningName& name) noexcept
{
    return tuningMessages.takeChange (name);
}

void Instrument::process (float* left, float* right, int numSamples) noexcept
{
    const ScopedNoDenormals noDenormals;

    std::fill (left, left + numSamples, 0.0f);
    if (right != nullptr)
        std::fill (right, right + numSamples, 0.0f);

    // Overwrites only the SoundSettings part; whatever else voiceSettings holds carries over from
    // the block before.
    static_cast<SoundSettings&> (voiceSettings) = settings.sound;
    outputStage.setCellar (settings.cellar);
    outputStage.setGain (settings.gainDecibels);

    // The modulation wheel on any channel sets the vibrato of every voice, for the whole block.
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& event = events[static_cast<std::size_t> (i)];
        // The queue is sorted, so the last match is the latest position. A value of 127 gives 1.0,
        // 64 about 0.504.
        if (event.size == 3 && (event.data[0] & 0xf0) == 0xb0 && event.data[1] == 1)
            voiceSettings.modWheel = static_cast<float> (event.data[2]) / 127.0f;
    }

    if (tuningPending)
    {
        // Goes in before the block's system-exclusive messages, so that those change the new
        // tuning and are not overwritten by it.
        synth.getBank().setTuning (pendingTuning);
        tuningPending = false;
    }

    synth.setSettings (voiceSettings);

    rendered = 0;
    nextEvent = 0;
    for (int i = 0; i < numSysEx; ++i)
    {
        const auto& sysEx = sysExes[static_cast<std::size_t> (i)];
        // Clamped, an offset of 600 in a block of 512 becomes 512, and a negative one 0. Channel
        // messages on the same sample are still waiting after this call, since it plays only those
        // before its end.
        renderUpTo (left, right, std::clamp (sysEx.offset, 0, numSamples), numSamples);
        tuningMessages.apply (synth.getBank().getTuning(), sysExBytes.data() + sysEx.start, sysEx.size);
    }
    renderUpTo (left, right, numSamples, numSamples);
    numEvents = 0;
    numSysEx = 0;
    sysExBytesUsed = 0;

    outputStage.process (left, right, numSamples);
}

void Instrument::renderUpTo (float* left, float* right, int end, int numSamples) noexcept
{
    for (; nextEvent < numEvents && events[static_cast<std::size_t> (nextEvent)].offset < end; ++nextEvent)
    {
        const auto& event = events[static_cast<std::size_t> (nextEvent)];
        // A negative offset lies behind `rendered`: the message is passed over, and the loop still
        // moves on.
        if (event.offset < rendered || event.offset >= numSamples)
            continue;

        // Of two messages at sample 100, the first renders up to 100 and the second finds nothing
        // left to render.
        if (event.offset > rendered)
        {
            synth.renderVoices (left, right, rendered, event.offset - rendered);
            rendered = event.offset;
        }
        synth.handleMidi (event.data, event.size);
    }

    if (end > rendered)
    {
        synth.renderVoices (left, right, rendered, end - rendered);
        rendered = end;
    }
}

} // namespace schluerf
