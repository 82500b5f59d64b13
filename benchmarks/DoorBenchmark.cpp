// The time each door from outside takes with the worst input at a quarter, half and the whole of
// its limit: it grows in proportion (linear), never with the square of the input.
//   build/benchmarks/door_benchmark
#include "processor/MidiAppender.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"
#include "tools/render/MidiFileReader.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Reserves the full length first, so that the large inputs are built without repeated
// reallocation.
std::string repeated (std::string_view part, std::size_t times)
{
    std::string out;
    out.reserve (part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

/** A state whose family fills the given share (in quarters) of the state's size limit. */
juce::MemoryBlock stateOf (const std::string& children)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>" + children + "</SCHLUERFORGEL>";
    return StateBlock::withText (juce::MemoryBlock (text.data(), text.size()));
}

// Bytes available to the repeated part when the argument is 1 to 4 quarters of the limit. The 256
// bytes held back leave room for the fixed text around it: the XML declaration and the root's two
// tags take 70 bytes, so even the fourth quarter stays below the limit.
std::size_t share (const benchmark::State& state, std::size_t limit)
{
    return limit / 4 * static_cast<std::size_t> (state.range (0)) - 256;
}

// Times the reading alone, since the block is built beforehand. The result is not checked, so a
// document that the reader turns down is timed just the same. With linear cost the reported bytes
// per second stay level across the four sizes.
void readState (benchmark::State& state, const juce::MemoryBlock& block)
{
    for (auto _ : state)
    {
        auto reading = StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
        benchmark::DoNotOptimize (reading.state);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * block.getSize()));
}

void stateReferences (benchmark::State& state)
{
    // Each reference is 5 bytes of text that stand for one line feed, all inside a single
    // attribute value.
    const auto n = share (state, StateBlock::maxTextBytes) / 5;
    readState (state, stateOf ("<PARAM id=\"fizz\" note=\"" + repeated ("&#10;", n) + "\"/>"));
}

void stateComments (benchmark::State& state)
{
    const auto n = share (state, StateBlock::maxTextBytes) / 10;
    readState (state, stateOf (repeated ("<!-- x -->", n)));
}

void stateUnclosedNesting (benchmark::State& state)
{
    // Each <X> is 3 bytes and opens one level deeper. None is closed, so the root's end tag meets
    // an open X and the document is not well-formed.
    const auto n = share (state, StateBlock::maxTextBytes) / 3;
    readState (state, stateOf (repeated ("<X>", n)));
}

void stateSiblingsIntoTheProcessor (benchmark::State& state)
{
    // The elements' limit in quarters, each a parameter the processor reads.
    const auto n = StateBlock::maxElements / 4 * static_cast<std::size_t> (state.range (0)) - 16;
    const auto block = stateOf (repeated ("<PARAM id=\"fizz\" value=\"0.25\" a=\"1\" b=\"2\"/>", n));
    // One processor takes in the same state on every pass, so its construction is not timed.
    SchluerforgelProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

void tuningComments (benchmark::State& state)
{
    // Each comment line is 16 bytes, hence the division. Its byte 0xfc is ü in Latin-1 but not
    // valid UTF-8, so asUtf8, which is timed too, meets one on every line. A minimal scale ends
    // the text: a description, a count of 1 and the octave 2/1.
    const auto text =
        repeated ("! f\xfcr die Orgel\n", share (state, schluerf::TuningText::maxTextBytes) / 16) + "Skala\n1\n2/1\n";
    for (auto _ : state)
    {
        auto scale = schluerf::parseScalaScale (schluerf::asUtf8 (text));
        benchmark::DoNotOptimize (scale);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
}

// Wraps the events in a format 0 file with one track and 480 ticks per quarter note. The track's
// length is taken from the events, so they may be of any size that fits 32 bits.
std::string midiFileOf (const std::string& events)
{
    // Writes the lowest n bytes, highest first: 480 is 0x01e0, so with n = 2 it gives 01 e0.
    auto bigEndian = [] (std::uint32_t v, int n)
    {
        std::string out;
        for (int i = n - 1; i >= 0; --i)
            out += static_cast<char> ((v >> (8 * i)) & 0xff);
        return out;
    };
    return "MThd" + bigEndian (6, 4) + bigEndian (0, 2) + bigEndian (1, 2) + bigEndian (480, 2) + "MTrk" +
           bigEndian (static_cast<std::uint32_t> (events.size()), 4) + events;
}

void midiFileOneInstant (benchmark::State& state)
{
    // Delta time 0, then note-on for note 60 at velocity 100, so all events share one tick. The
    // explicit length 4 is needed because the literal starts with a zero byte, which would
    // otherwise end the string at once.
    const auto file =
        midiFileOf (repeated (std::string ("\x00\x90\x3c\x64", 4),
                              MidiFileReader::maxEvents / 4 * static_cast<std::size_t> (state.range (0)) - 1));
    for (auto _ : state)
    {
        auto reading = MidiFileReader::read (file.data(), file.size());
        benchmark::DoNotOptimize (reading.events);
    }
    state.SetItemsProcessed (
        static_cast<std::int64_t> (state.iterations() * (MidiFileReader::maxEvents / 4 * state.range (0))));
}

void midiFileTempoEveryTick (benchmark::State& state)
{
    // Each repetition holds two events, hence the eighth: a tempo of 0x07a120 = 500000
    // microseconds per quarter note, one tick after the last, and a note-on at the same tick. With
    // argument 4 that makes two events fewer than maxEvents.
    const auto file =
        midiFileOf (repeated (std::string ("\x01\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x64", 11),
                              MidiFileReader::maxEvents / 8 * static_cast<std::size_t> (state.range (0)) - 1));
    for (auto _ : state)
    {
        auto reading = MidiFileReader::read (file.data(), file.size());
        benchmark::DoNotOptimize (reading.events);
    }
}

/** A host's block with a given number of events at one instant, into the processor. */
void hostBlockDense (benchmark::State& state)
{
    SchluerforgelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // Filling the buffer is kept out of the measured time. It is rebuilt on every pass, so
        // each call gets the full number of events whatever the last one left behind.
        state.PauseTiming();
        midi.clear();
        MidiAppender appender (midi);
        // Channel pressure is a two-byte message, here value 64 on the first channel. The argument
        // gives 2048, 4096, 6144 or 8192 of them, all at sample 100 of the 512.
        const juce::uint8 pressure[] = { 0xd0, 64 };
        for (int i = 0; i < 8192 / 4 * state.range (0); ++i)
            appender.add (pressure, 2, 100);
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
    }
}
} // namespace

BENCHMARK (stateReferences)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateComments)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateUnclosedNesting)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateSiblingsIntoTheProcessor)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (tuningComments)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (midiFileOneInstant)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (midiFileTempoEveryTick)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (hostBlockDense)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
