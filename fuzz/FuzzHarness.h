#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** What the fuzz targets do with one input, kept apart from libFuzzer's entry points so that the
    normal test build can replay every input that once went wrong. */
namespace fuzzing
{
/** What one input did to the processor. */
struct RunReport
{
    std::int64_t samplesRendered = 0;
    std::int64_t badSamples = 0;       // not finite, or beyond magnitude 1
    int parametersOutOfRange = 0;      // plain values outside their range, or not a number
    int parametersChangedByReload = 0; // differ after saving and restoring into a fresh processor

    bool isClean() const noexcept
    {
        return badSamples == 0 && parametersOutOfRange == 0 && parametersChangedByReload == 0;
    }
};

/** Restores the bytes as a saved state, plays a short chord, saves the state again and restores
    that into a fresh processor. */
RunReport runStateInput (const std::uint8_t* data, std::size_t size);

/** Plays the bytes as a session: a MIDI byte stream cut into blocks of varying sizes, with
    parameter moves and on-screen keyboard notes between the blocks. The layout of the bytes is
    the one MidiInputWriter produces. */
RunReport runMidiInput (const std::uint8_t* data, std::size_t size);

/** The sample rates a MIDI input can pick. */
inline constexpr double sampleRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };

/** Writes inputs for runMidiInput, for the seed corpus and for tests. */
class MidiInputWriter
{
public:
    /** Starts an input: the sample-rate index into sampleRates and the output layout. */
    MidiInputWriter (int sampleRateIndex, bool mono);

    /** Starts the next block; everything added until the next call belongs to it. */
    MidiInputWriter& block (int numSamples);

    /** A host moving a parameter (index in the processor's parameter list) to a normalised value.
        Values that are not in 0..1, not even numbers, are passed on as they are. */
    MidiInputWriter& parameter (int index, float normalisedValue);

    /** A note pressed or released on the on-screen keyboard. */
    MidiInputWriter& screenKey (int note, bool down);

    /** Raw MIDI bytes at a position (0..255 spread over the block). Running status is allowed. */
    MidiInputWriter& midi (int position, std::initializer_list<std::uint8_t> bytes);

    /** The host prepares the processor again at another sample rate before this block. */
    MidiInputWriter& reprepare (int sampleRateIndex);

    std::vector<std::uint8_t> finish();

private:
    void flushBlock();

    std::vector<std::uint8_t> bytes;
    bool blockOpen = false;
    int blockSize = 0;
    int newRateIndex = -1;
    std::vector<std::uint8_t> changes; // parameter moves and screen keys, as encoded in a block
    int numChanges = 0;
    std::vector<std::uint8_t> stream; // MIDI: position byte, then the message bytes
};
} // namespace fuzzing
