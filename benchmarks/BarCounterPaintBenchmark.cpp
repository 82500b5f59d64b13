/*  The cost of one full paint of the bar counter at its editor size, 948 × 226, into a software
    image: all seven drinks active at 1× and 2× scale, and the quiet picture. */

#include <atomic>

#include <benchmark/benchmark.h>

#include "editor/BarCounter.h"

namespace
{
constexpr int counterWidth = 948;
constexpr int counterHeight = 226;

// The counter is built with a reference to the keyboard and pointers to the two atomics, so these
// must be declared before it: members are constructed in this order and destroyed in reverse.
struct PosedCounter
{
    explicit PosedCounter (bool active)
    {
        counter.setSize (counterWidth, counterHeight);

        // When active, the last argument rises by 12 per group, from 30 for the first to 102 for
        // the seventh; quiet groups get level 0 and -1.
        for (int g = 0; g < editor::BarCounter::numGroups; ++g)
            counter.setGroupState (g, active ? 1.0f : 0.0f, active ? 30 + 12 * g : -1);
    }

    juce::MidiKeyboardState keyboard;
    std::atomic<float> type{ 0.0f };
    std::atomic<float> vowel{ 0.5f };
    editor::BarCounter counter{ keyboard, &type, &vowel };
};

void paintCounter (benchmark::State& state, bool active, int scale)
{
    PosedCounter posed (active);
    juce::Image image (juce::Image::ARGB, scale * counterWidth, scale * counterHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Set once, the transform stays on this context for every iteration, so the 948 × 226 counter
    // fills a 1896 × 452 image at scale 2.
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    float phase = 0.0f;

    for (auto _ : state)
    {
        // A new phase before each paint keeps successive iterations from drawing the same moment
        // of the animation.
        posed.counter.setPhase (phase);
        posed.counter.paint (g);
        phase += 0.45f;
    }

    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
}

void activeAt1x (benchmark::State& state)
{
    paintCounter (state, true, 1);
}
void activeAt2x (benchmark::State& state)
{
    paintCounter (state, true, 2);
}
void quietAt1x (benchmark::State& state)
{
    paintCounter (state, false, 1);
}
void quietAt2x (benchmark::State& state)
{
    paintCounter (state, false, 2);
}
} // namespace

BENCHMARK (activeAt1x)->Unit (benchmark::kMillisecond);
BENCHMARK (activeAt2x)->Unit (benchmark::kMillisecond);
BENCHMARK (quietAt1x)->Unit (benchmark::kMillisecond);
BENCHMARK (quietAt2x)->Unit (benchmark::kMillisecond);
