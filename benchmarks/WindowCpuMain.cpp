// What the instrument's window costs while it is played: the editor in a window of its own on the
// X server (as the standalone application shows it, without an audio device), a key held in every
// octave so that all seven drinks burp, and the process's own CPU time over a stretch of seconds.
//
//   schluerforgel-window-cpu [--direct] [--scale N] [--seconds S] [--octaves K]
//
// --direct paints everything on every frame, as the window did before it kept pictures;
// --scale N shows the window at N screen pixels per unit, as on a HiDPI screen; --octaves K holds
// a key in the K lowest octaves only (0: nothing plays). Prints one line: "cpu PERCENT" of one core.
// Needs an X server (run under xvfb-run -a).
#include <juce_audio_processors/juce_audio_processors.h>

#include "benchmarks/support/WindowSupport.h"
#include "editor/SchluerforgelEditor.h"
#include "processor/SchluerforgelProcessor.h"

#include <iostream>
#include <sys/resource.h>

namespace
{
double cpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

struct Options
{
    bool direct = false;
    float scale = 1.0f;
    double seconds = 10.0;
    int octaves = editor::BarCounter::numGroups;
};

/** Measures once the window has been shown and the drinks have filled up, then ends the loop. */
struct Measurement final : juce::Timer
{
    explicit Measurement (double secondsToMeasure)
        : seconds (secondsToMeasure)
    {
        startTimer (1500);
    }

    void timerCallback() override
    {
        if (startedAt < 0.0)
        {
            startedAt = juce::Time::getMillisecondCounterHiRes();
            cpuAtStart = cpuSeconds();
            startTimer (juce::roundToInt (seconds * 1000.0));
            return;
        }

        stopTimer();
        const auto wall = (juce::Time::getMillisecondCounterHiRes() - startedAt) / 1000.0;
        result = 100.0 * (cpuSeconds() - cpuAtStart) / wall;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    double seconds;
    double startedAt = -1.0;
    double cpuAtStart = 0.0;
    double result = -1.0;
};
} // namespace

int main (int argc, char** argv)
{
    Options options;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto next = [&] { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

        if (argument == "--direct")
            options.direct = true;
        else if (argument == "--scale")
            options.scale = next().getFloatValue();
        else if (argument == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (argument == "--octaves")
            options.octaves = next().getIntValue();
        else
        {
            std::cerr << "usage: schluerforgel-window-cpu [--direct] [--scale N] [--seconds S] [--octaves K]\n";
            return 2;
        }
    }

    if (options.scale < 1.0f || options.seconds <= 0.0 || ! juce::isPositiveAndNotGreaterThan (options.octaves, 7))
    {
        std::cerr << "scale from 1, seconds above 0, octaves 0 to 7\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    benchmarksupport::ignoreXErrorsLikeAStandaloneApp();
    juce::Desktop::getInstance().setGlobalScaleFactor (options.scale);

    processor::SchluerforgelProcessor processor;
    juce::DocumentWindow window ("Schluerforgel", juce::Colours::black, juce::DocumentWindow::closeButton);
    auto* editor = new editor::SchluerforgelEditor (processor);
    editor->setPictureCaching (! options.direct);
    window.setUsingNativeTitleBar (true);
    window.setContentOwned (editor, true);
    window.setVisible (true);

    // A key held in each octave: every drink burps, as when MIDI holds them.
    for (int group = 0; group < options.octaves; ++group)
        processor.getKeyboardState().noteOn (1, 29 + 12 * group, 1.0f);

    Measurement measurement (options.seconds);
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::cout << "cpu " << juce::String (measurement.result, 1) << std::endl;
    return measurement.result < 0.0 ? 1 : 0;
}
