/*
 * Measures how much audio per second of CPU time two renderers produce with 1, 8 or 32 held notes:
 * the instrument from synth/ and the plug-in's processor. Both follow the same course: length goes
 * to its maximum, the renderer is prepared, one untimed block starts the notes, and the timed loop
 * then renders blocks without new events. Afterwards the voice count is checked, since a run that
 * lost voices would look too fast. Each runs in lanes and in scalar form, and the shared report
 * makes the figures comparable.
 */
#include <benchmark/benchmark.h>

#include "processor/SchluerforgelProcessor.h"
#include "synth/Instrument.h"
#include "synth/ParameterRow.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

/** Index of a parameter in the table, by its ID. */
int indexOf (const char* id)
{
    // The IDs are C strings, so their text is compared, not their addresses; an ID that is not in
    // the table gives -1.
    for (int i = 0; i < schluerf::ParameterRow::count(); ++i)
        if (std::strcmp (schluerf::ParameterRow::id (i), id) == 0)
            return i;
    return -1;
}

void reportRealTime (benchmark::State& state, int blockSize)
{
    // For example, 3000 iterations of 128 samples are 8 seconds of audio; rendered in 0.1 seconds
    // of CPU time, they give a real-time factor of 80.
    const double seconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** The framework-free instrument (synth/) with a number of endless held notes, block by block as
    the web page's worklet renders it: voices, cellar and output stage. */
void frameworkFree (benchmark::State& state)
{
    const auto numVoices = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const bool inLanes = state.range (2) != 0;

    schluerf::ParameterRow row;
    row.set (indexOf ("length"), schluerf::ParameterRow::maximum (indexOf ("length")));
    schluerf::Instrument instrument (! inLanes);
    instrument.setSettings (row.settings());
    instrument.prepare (sampleRate);

    std::vector<float> left (static_cast<std::size_t> (blockSize)), right (static_cast<std::size_t> (blockSize));
    for (int i = 0; i < numVoices; ++i)
    {
        // The raw note-on carries the channel in its low four bits, counted from 0. Voice 17 gets
        // channel 1 and note 36 + 119 % 60 = 95. As 7 and 60 share no factor, all 32 notes differ.
        const std::uint8_t noteOn[3] = { static_cast<std::uint8_t> (0x90 | (i % 16)),
                                         static_cast<std::uint8_t> (36 + (i * 7) % 60), 102 };
        instrument.addEvent (0, noteOn, 3);
    }
    // Takes in the queued note-ons before timing starts, so the loop measures sounding voices
    // only.
    instrument.process (left.data(), right.data(), blockSize);

    for (auto _ : state)
    {
        instrument.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
    }

    if (instrument.getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended during the measurement");
    reportRealTime (state, blockSize);
    state.SetLabel (inLanes ? schluerf::VoiceBank::instructionSet() : "scalar");
}

/** The plug-in's processor with the same notes, for comparison in the same run. */
void plugin (benchmark::State& state)
{
    const auto numVoices = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    const bool inLanes = state.range (2) != 0;

    processor::SchluerforgelProcessor processor (inLanes ? processor::BurpSynthesiser::Rendering::lanes
                                                         : processor::BurpSynthesiser::Rendering::scalarReference);
    // Parameters take normalised values here, so 1.0 is the maximum, matching the row's maximum
    // above.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter); withId->paramID == "length")
            parameter->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The framework counts channels from 1, hence the added 1 for the same channels as above. The
    // cast picks the overload with a velocity of 0 to 127 instead of a float from 0 to 1.
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + (i * 7) % 60, (juce::uint8) 102), 0);
    processor.processBlock (buffer, midi);

    // A separate buffer without events ensures that no note-on is sent again inside the timed
    // loop.
    juce::MidiBuffer empty;
    for (auto _ : state)
    {
        processor.processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    if (processor.getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended during the measurement");
    reportRealTime (state, blockSize);
    state.SetLabel (inLanes ? schluerf::VoiceBank::instructionSet() : "scalar");
}
} // namespace

BENCHMARK (frameworkFree)
    ->ArgNames ({ "voices", "block", "lanes" })
    ->ArgsProduct ({ { 1, 8, 32 }, { 128, 256 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (plugin)
    ->ArgNames ({ "voices", "block", "lanes" })
    ->ArgsProduct ({ { 1, 8, 32 }, { 128, 256 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
