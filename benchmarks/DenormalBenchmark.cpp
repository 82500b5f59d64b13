// A loud chord with the longest release and the deepest cellar, released and left to die away:
// the blocks of silence that follow, while the voices' filters and the cellar's feedback decay
// towards the smallest numbers a float can hold, must cost no more than a block with one voice.
// Denormal numbers would make them many times slower.
#include <benchmark/benchmark.h>

#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;

/** Turns the parameter all the way up. */
void setToMaximum (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& info)
{
    processor.getValueTreeState().getParameter (info.id)->setValueNotifyingHost (1.0f);
}

void prepare (processor::SchluerforgelProcessor& processor, int blockSize)
{
    setToMaximum (processor, schluerf::Parameters::length);  // held notes are endless
    setToMaximum (processor, schluerf::Parameters::release); // the longest tail
    setToMaximum (processor, schluerf::Parameters::cellar);  // the deepest reverb
    setToMaximum (processor, schluerf::Parameters::pressure);
    setToMaximum (processor, schluerf::Parameters::gain);
    processor.prepareToPlay (sampleRate, blockSize);
}

void reportRealtime (benchmark::State& state, int blockSize)
{
    const double seconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}

/** Blocks of silence after a sixteen-note chord at full velocity has been released and every
    voice has ended: only the cellar's tail is left, and it has sunk far below hearing. */
void silenceAfterLoudChord (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    processor::SchluerforgelProcessor processor;
    prepare (processor, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < 16; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i * 4, 1.0f), 0);

    int blocks = 0;
    const int blocksPerSecond = static_cast<int> (sampleRate) / blockSize;
    for (; blocks < blocksPerSecond; ++blocks) // a second of the chord
        processor.processBlock (buffer, midi);

    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    while (processor.getNumActiveVoices() > 0 && blocks < 30 * blocksPerSecond)
    {
        processor.processBlock (buffer, midi);
        ++blocks;
    }
    if (processor.getNumActiveVoices() > 0)
        state.SkipWithError ("the release never ended");

    // Ten more seconds: the cellar's tail falls through the range where floats turn denormal.
    for (int i = 0; i < 10 * blocksPerSecond; ++i)
        processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The cellar never falls to exact zero: its own guard against denormals (adding and taking
    // away 0.1 in the feedback) leaves a rounding hum near -110 dB. Below -80 dB counts as silent.
    if (buffer.getMagnitude (0, blockSize) > 1.0e-4f)
        state.SkipWithError ("the tail was still audible");
    reportRealtime (state, blockSize);
}

/** The same settings with one held note sounding: the yardstick for the silent blocks. */
void oneVoice (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    processor::SchluerforgelProcessor processor;
    prepare (processor, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    if (processor.getNumActiveVoices() != 1)
        state.SkipWithError ("the voice ended during the measurement");
    reportRealtime (state, blockSize);
}
} // namespace

BENCHMARK (silenceAfterLoudChord)->ArgName ("block")->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (oneVoice)->ArgName ("block")->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
