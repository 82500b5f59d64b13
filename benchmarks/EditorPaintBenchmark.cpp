/*  What the window costs to paint, as a window paints it: the whole editor, clipped to what the
    bar counter asks to repaint on one frame of its animation while a key is held in every octave,
    or in the two lowest ("frame", arguments: pixel scale, octaves held), and the whole editor at
    once, as when the window first shows or is uncovered ("whole", argument: pixel scale). Each with
    the cached pictures and painting everything anew as before there were any ("direct"). */

#include <benchmark/benchmark.h>

#include "benchmarks/support/WindowSupport.h"
#include "editor/SchluerforgelEditor.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{
struct Window
{
    Window (bool caching, int octavesHeld)
    {
        editor.setPictureCaching (caching);

        for (int group = 0; group < octavesHeld; ++group)
            processor.getKeyboardState().noteOn (1, 29 + 12 * group, 1.0f);

        // The drinks fill up and the caches are made before anything is measured.
        for (int tick = 0; tick < 20; ++tick)
            counter().tick();
    }

    editor::BarCounter& counter() { return barCounter; }

    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor{ processor };
    editor::BarCounter& barCounter{ *benchmarksupport::findBarCounter (editor) };
};

void paint (benchmark::State& state, bool caching, bool wholeWindow)
{
    const int scale = static_cast<int> (state.range (0));
    Window window (caching, wholeWindow ? 0 : static_cast<int> (state.range (1)));
    juce::Image screen (juce::Image::ARGB, window.editor.getWidth() * scale, window.editor.getHeight() * scale, true,
                        juce::SoftwareImageType());
    double pixels = 0.0;

    for (auto _ : state)
    {
        juce::RectangleList<int> areas (window.editor.getLocalBounds());

        if (! wholeWindow)
        {
            window.counter().tick();
            areas = window.counter().getAreasLastRepainted();
            areas.offsetAll (window.counter().getPosition());
        }

        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (areas);
        window.editor.paintEntireComponent (g, false);

        for (const auto& area : areas)
            pixels += (double) area.getWidth() * area.getHeight() * scale * scale;
    }

    state.counters["pixels/frame"] = benchmark::Counter (pixels, benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize (screen.getPixelAt (0, 0));
}

void frameCached (benchmark::State& state)
{
    paint (state, true, false);
}
void frameDirect (benchmark::State& state)
{
    paint (state, false, false);
}
void wholeCached (benchmark::State& state)
{
    paint (state, true, true);
}
void wholeDirect (benchmark::State& state)
{
    paint (state, false, true);
}
} // namespace

BENCHMARK (frameDirect)->ArgsProduct ({ { 1, 2 }, { 7, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (frameCached)->ArgsProduct ({ { 1, 2 }, { 7, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (wholeDirect)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (wholeCached)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
