#pragma once

#include "processor/SchluerforgelProcessor.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/TerminalProgress.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace render
{

/** Plays a schedule of MIDI events through the processor, block by block, into an audio writer. */
class Renderer
{
public:
    /** Without a fixed tail, a render ends once every voice has finished and the output has
        fallen below this level, or this long after the last event. */
    static constexpr double silenceDecibels = -90.0;
    static constexpr double maxAutomaticTailSeconds = 10.0;

    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        std::optional<double> tailSeconds;
        double maxSeconds = 3600.0; // the render never runs longer, tail included
    };

    Renderer (processor::SchluerforgelProcessor& processorToUse, const MidiSchedule& scheduleToPlay,
              const Settings& settingsToUse);

    /** Prepares the processor and renders the whole schedule and its tail. The processor must
        already hold the parameter values to use. */
    juce::Result render (juce::AudioFormatWriter& writer, TerminalProgress& progress);

    juce::int64 getNumSamplesRendered() const noexcept { return numSamplesRendered; }
    double getSecondsRendered() const noexcept { return (double) numSamplesRendered / settings.sampleRate; }
    float getPeakLevel() const noexcept { return peakLevel; }

private:
    bool soundHasDiedAway (float blockPeak) const;

    processor::SchluerforgelProcessor& processor;
    const MidiSchedule& schedule;
    Settings settings;

    juce::int64 numSamplesRendered = 0;
    float peakLevel = 0.0f;
};
} // namespace render
