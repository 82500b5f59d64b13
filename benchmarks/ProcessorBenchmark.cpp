#include <benchmark/benchmark.h>

#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{
/** The whole audio callback with a number of sounding voices, at a sample rate and block
    size, with the voices in SIMD lanes or (for comparison in the same run) rendered by the scalar
    reference voice. Reports the real-time factor: seconds of audio rendered per second of CPU. */
void processBlock (benchmark::State& state)
{
    const auto numVoices = static_cast<int> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    const auto blockSize = static_cast<int> (state.range (2));
    const bool inLanes = state.range (3) != 0;

    processor::SchluerforgelProcessor processor (inLanes ? processor::BurpSynthesiser::Rendering::lanes
                                                         : processor::BurpSynthesiser::Rendering::scalarReference);
    // Endless held notes, so every voice keeps sounding for the whole measurement.
    processor.getValueTreeState().getParameter (schluerf::Parameters::length.id)->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + (i * 7) % 60, 0.8f), 0);
    processor.processBlock (buffer, midi);

    juce::MidiBuffer empty;
    for (auto _ : state)
    {
        processor.processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    if (processor.getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended during the measurement");

    const double seconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (inLanes ? schluerf::VoiceBank::instructionSet() : "scalar");
}
} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "voices", "rate", "block", "lanes" })
    ->ArgsProduct ({ { 1, 8, 32 }, { 48000, 96000 }, { 32, 256, 1024 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
