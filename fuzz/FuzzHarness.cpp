/*
 * Turns one byte string into a run of the processor and counts in a RunReport what came out wrong.
 * runStateInput restores the bytes as state, plays two blocks and compares the parameters with
 * those of a second processor given the saved result. runMidiInput decodes a session block by
 * block through ByteReader, and MidiInputWriter encodes the same layout, so the two must change
 * together. A block is two size bytes, a control byte, a rate byte if the control byte's top bit
 * is set, up to seven changes, a length byte and that many MIDI bytes.
 */
#include "fuzz/FuzzHarness.h"

#include "processor/SchluerforgelProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace fuzzing
{
namespace
{
    constexpr int maxBlockSize = 4096;
    constexpr int maxBlocks = 48;
    // Eight full blocks of 4096 reach this limit exactly; a ninth is not played.
    constexpr std::int64_t maxSamplesPerInput = 32768;

    // Bad samples are counted per channel but rendered samples per block, so a stereo block of 256
    // that is bad throughout adds 512 to one and 256 to the other.
    void inspect (const juce::AudioBuffer<float>& buffer, int numSamples, RunReport& report)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const float* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]) || std::abs (samples[i]) > 1.0f)
                    ++report.badSamples;
        }

        report.samplesRendered += numSamples;
    }

    int countParametersOutOfRange (processor::SchluerforgelProcessor& processor)
    {
        int count = 0;
        for (auto* parameter : processor.getParameters())
        {
            const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;

            const auto& range = ranged->getNormalisableRange();
            const float plain = ranged->convertFrom0to1 (ranged->getValue());
            // NaN compares false with both limits, so it needs the separate finiteness test to be
            // counted.
            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                ++count;
        }
        return count;
    }

    /** Reads the fuzz input front to back; past its end every byte reads as zero. */
    class ByteReader
    {
    public:
        ByteReader (const std::uint8_t* d, std::size_t s)
            : data (d)
            , size (s)
        {
        }

        bool atEnd() const noexcept { return position >= size; }

        std::uint8_t next() noexcept { return position < size ? data[position++] : 0; }

        int next16() noexcept
        {
            // The low byte is read in its own statement because the operands of | have no fixed
            // order; 0x34, 0x12 gives 0x1234.
            const int low = next();
            return low | (next() << 8);
        }

        float nextFloat() noexcept
        {
            // A braced list is evaluated left to right, which keeps the four bytes in input order.
            std::uint8_t raw[4] = { next(), next(), next(), next() };
            float value;
            std::memcpy (&value, raw, sizeof (value));
            return value;
        }

        /** Up to n bytes from the current position; fewer when the input ends. */
        std::pair<const std::uint8_t*, std::size_t> take (std::size_t n) noexcept
        {
            // position never passes size, so at the end of the input this yields zero bytes and a
            // pointer one past the last.
            const auto available = std::min (n, size - std::min (position, size));
            const auto* start = data + std::min (position, size);
            position += available;
            return { start, available };
        }

    private:
        const std::uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
    };

    /** Cuts a byte stream into MIDI messages the way a driver does, running status included,
        and places them in the block. */
    void addMidiStream (const std::uint8_t* stream, std::size_t length, int numSamples, juce::MidiBuffer& midi)
    {
        std::uint8_t runningStatus = 0;
        std::size_t at = 0;

        while (at < length)
        {
            // Scales the position byte to the block: 128 in a block of 512 gives sample 256, and
            // even 255 stays below numSamples.
            const int position = stream[at++] * numSamples / 256;
            if (at >= length)
                break;

            const std::uint8_t first = stream[at];
            int used = 0;
            // A message that starts with a data byte takes its status from runningStatus, which
            // starts at 0 in each block. JUCE puts the number of bytes it consumed into used.
            const juce::MidiMessage message (stream + at, static_cast<int> (length - at), used, runningStatus, 0.0,
                                             false);

            // Channel messages set the running status; system messages cancel it.
            if (first >= 0x80 && first < 0xf0)
                runningStatus = first;
            else if (first >= 0xf0 && first < 0xf8)
                runningStatus = 0;

            // Advances by at least one byte, so the loop ends even if nothing was consumed.
            at += static_cast<std::size_t> (std::max (used, 1));

            if (message.getRawDataSize() > 0)
                midi.addEvent (message, position);
        }
    }
} // namespace

RunReport runStateInput (const std::uint8_t* data, std::size_t size)
{
    RunReport report;

    processor::SchluerforgelProcessor processor;
    // The size parameter is an int, so a longer input is cut at INT_MAX instead of wrapping to a
    // negative size.
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, INT_MAX)));
    report.parametersOutOfRange = countParametersOutOfRange (processor);

    // A short chord over the whole keyboard, so that the restored settings are heard.
    constexpr int blockSize = 256;
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (const int note : { 24, 60, 103 })
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
    processor.processBlock (buffer, midi);
    inspect (buffer, blockSize, report);

    midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
    processor.processBlock (buffer, midi);
    inspect (buffer, blockSize, report);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    processor::SchluerforgelProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    const auto& before = processor.getParameters();
    const auto& after = reloaded.getParameters();
    for (int i = 0; i < before.size(); ++i)
    {
        const float a = before[i]->getValue();
        const float b = after[i]->getValue();
        // The comparison is exact, without a tolerance. NaN never equals itself, so a pair of NaNs
        // has to be accepted explicitly as unchanged.
        if (! (a == b || (std::isnan (a) && std::isnan (b))))
            ++report.parametersChangedByReload;
    }

    return report;
}

RunReport runMidiInput (const std::uint8_t* data, std::size_t size)
{
    RunReport report;
    ByteReader reader (data, size);

    // The low three bits pick the rate, with 7 wrapping to index 0, and bit 3 picks mono: 0x0b is
    // mono at 48000.
    const std::uint8_t setup = reader.next();
    const bool mono = (setup & 0x08) != 0;
    double sampleRate = sampleRates[(setup & 0x07) % std::size (sampleRates)];

    processor::SchluerforgelProcessor processor;
    const auto layout = mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.outputBuses.add (layout);
    if (! processor.setBusesLayout (buses))
        return report;

    // prepareToPlay does not itself store the values that getSampleRate and getBlockSize return,
    // so they are set first. Announcing the largest block keeps every later block within the
    // promised size.
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    auto& parameters = processor.getParameters();
    juce::AudioBuffer<float> buffer (mono ? 1 : 2, maxBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (int blockIndex = 0; blockIndex < maxBlocks && ! reader.atEnd(); ++blockIndex)
    {
        const int numSamples = 1 + reader.next16() % maxBlockSize;
        // Checked before the block is played, so the total never exceeds the limit.
        if (report.samplesRendered + numSamples > maxSamplesPerInput)
            break;

        const std::uint8_t control = reader.next();
        if ((control & 0x80) != 0)
        {
            sampleRate = sampleRates[reader.next() % std::size (sampleRates)];
            processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
            processor.prepareToPlay (sampleRate, maxBlockSize);
        }

        // Between blocks: the host moves parameters, the player clicks the on-screen keyboard.
        for (int change = 0; change < (control & 0x07); ++change)
        {
            const std::uint8_t kind = reader.next();
            if ((kind & 0x80) == 0)
            {
                // 0 to 254 map evenly onto 0..1, so 127 is 0.5. 255 announces four raw float
                // bytes, which can hold any bit pattern, NaN and infinities included.
                const std::uint8_t level = reader.next();
                const float value = level == 0xff ? reader.nextFloat() : static_cast<float> (level) / 254.0f;
                parameters[kind % parameters.size()]->setValueNotifyingHost (value);
            }
            else
            {
                const int note = reader.next() & 0x7f;
                if ((kind & 0x40) != 0)
                    processor.getKeyboardState().noteOn (1 + (kind & 0x0f), note, 0.8f);
                else
                    processor.getKeyboardState().noteOff (1 + (kind & 0x0f), note, 0.0f);
            }
        }

        const auto [stream, length] = reader.take (reader.next());
        midi.clear();
        addMidiStream (stream, length, numSamples, midi);

        // Shrinks or grows within the memory allocated at maxBlockSize and clears nothing, so the
        // processor is handed whatever samples the buffer still holds.
        buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        inspect (buffer, numSamples, report);
    }

    return report;
}

MidiInputWriter::MidiInputWriter (int sampleRateIndex, bool mono)
{
    bytes.push_back (static_cast<std::uint8_t> ((sampleRateIndex & 0x07) | (mono ? 0x08 : 0x00)));
}

MidiInputWriter& MidiInputWriter::block (int numSamples)
{
    flushBlock();
    blockOpen = true;
    blockSize = juce::jlimit (1, maxBlockSize, numSamples);
    return *this;
}

MidiInputWriter& MidiInputWriter::parameter (int index, float normalisedValue)
{
    // Parameter moves and screen keys share one count, which has three bits in the control byte,
    // hence at most seven per block.
    jassert (blockOpen && numChanges < 7);
    changes.push_back (static_cast<std::uint8_t> (index & 0x7f));

    // A value on the 254-step grid takes one byte; others take 0xff and four raw bytes. 0.5
    // becomes 127, while 0.37 gives 93.98 and goes raw, as does NaN, which fails the range test.
    const float level = normalisedValue * 254.0f;
    if (normalisedValue >= 0.0f && normalisedValue <= 1.0f && std::abs (level - std::round (level)) < 1.0e-3f)
    {
        changes.push_back (static_cast<std::uint8_t> (std::round (level)));
    }
    else
    {
        changes.push_back (0xff);
        std::uint8_t raw[4];
        std::memcpy (raw, &normalisedValue, sizeof (raw));
        changes.insert (changes.end(), raw, raw + 4);
    }

    ++numChanges;
    return *this;
}

MidiInputWriter& MidiInputWriter::screenKey (int note, bool down)
{
    jassert (blockOpen && numChanges < 7);
    changes.push_back (static_cast<std::uint8_t> (0x80 | (down ? 0x40 : 0x00)));
    changes.push_back (static_cast<std::uint8_t> (note & 0x7f));
    ++numChanges;
    return *this;
}

MidiInputWriter& MidiInputWriter::midi (int position, std::initializer_list<std::uint8_t> message)
{
    // One length byte covers the whole stream, and each message costs its own bytes plus one for
    // the position.
    jassert (blockOpen && stream.size() + 1 + message.size() <= 255);
    stream.push_back (static_cast<std::uint8_t> (juce::jlimit (0, 255, position)));
    stream.insert (stream.end(), message.begin(), message.end());
    return *this;
}

MidiInputWriter& MidiInputWriter::reprepare (int sampleRateIndex)
{
    jassert (blockOpen);
    // Only remembered here: flushBlock writes it ahead of the changes, wherever in the block's
    // chain it was called, and a later call replaces it.
    newRateIndex = sampleRateIndex;
    return *this;
}

std::vector<std::uint8_t> MidiInputWriter::finish()
{
    flushBlock();
    return bytes;
}

void MidiInputWriter::flushBlock()
{
    if (! blockOpen)
        return;

    // Stored less one because the reader adds one: 4096 is written as 4095, bytes 0xff and 0x0f.
    const int encodedSize = blockSize - 1;
    bytes.push_back (static_cast<std::uint8_t> (encodedSize & 0xff));
    bytes.push_back (static_cast<std::uint8_t> (encodedSize >> 8));
    // Holds the number of changes, not of bytes, since one change takes two or six bytes.
    bytes.push_back (static_cast<std::uint8_t> (numChanges | (newRateIndex >= 0 ? 0x80 : 0x00)));
    if (newRateIndex >= 0)
        bytes.push_back (static_cast<std::uint8_t> (newRateIndex));
    bytes.insert (bytes.end(), changes.begin(), changes.end());
    bytes.push_back (static_cast<std::uint8_t> (stream.size()));
    bytes.insert (bytes.end(), stream.begin(), stream.end());

    blockOpen = false;
    newRateIndex = -1;
    changes.clear();
    numChanges = 0;
    stream.clear();
}
} // namespace fuzzing
