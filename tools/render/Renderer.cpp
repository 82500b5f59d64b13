/*
 * Runs the processor offline from sample 0: each pass collects one block's events, processes them,
 * writes the audio, and updates the sample count and peak. The end is the last event plus a fixed
 * tail, or plus an automatic one that silence may cut short. The processor and schedule are held
 * by reference and must outlive the renderer.
 */
#include "tools/render/Renderer.h"

#include <cmath>

namespace render
{

namespace
{
    juce::int64 secondsToSamples (double seconds, double sampleRate)
    {
        return (juce::int64) std::llround (seconds * sampleRate);
    }
} // namespace

Renderer::Renderer (processor::SchluerforgelProcessor& processorToUse, const MidiSchedule& scheduleToPlay,
                    const Settings& settingsToUse)
    : processor (processorToUse)
    , schedule (scheduleToPlay)
    , settings (settingsToUse)
{
}

juce::Result Renderer::render (juce::AudioFormatWriter& writer, TerminalProgress& progress)
{
    const auto sampleRate = settings.sampleRate;
    const auto blockSize = settings.blockSize;

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto lastEvent = schedule.getLastEventSample();
    const bool fixedTail = settings.tailSeconds.has_value();
    // The earlier limit wins. At 48000 Hz, a last event at 96000 and a tail of 2 s give 192000,
    // but a maximum of 3 s cuts that to 144000.
    const auto endSample = juce::jmin (
        lastEvent + secondsToSamples (fixedTail ? *settings.tailSeconds : maxAutomaticTailSeconds, sampleRate),
        secondsToSamples (settings.maxSeconds, sampleRate));

    // What the progress bar counts toward when the end is not known beforehand.
    const auto expectedEnd =
        fixedTail ? endSample : lastEvent + secondsToSamples (processor.getTailLengthSeconds(), sampleRate);

    const auto numChannels = juce::jmax (1, processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    numSamplesRendered = 0;
    peakLevel = 0.0f;
    auto result = juce::Result::ok();

    while (numSamplesRendered < endSample)
    {
        // The last block may be shorter: an end at 1000 with blocks of 512 gives 512, then 488.
        const auto numSamples = (int) juce::jmin ((juce::int64) blockSize, endSample - numSamplesRendered);

        midi.clear();
        schedule.addEventsForBlock (numSamplesRendered, numSamples, midi);

        buffer.setSize (numChannels, numSamples, false, false, true);
        processor.processBlock (buffer, midi);

        if (! writer.writeFromAudioSampleBuffer (buffer, 0, numSamples))
        {
            result = juce::Result::fail ("writing the audio failed (is the disk full?)");
            break;
        }

        const auto blockPeak = buffer.getMagnitude (0, numSamples);
        peakLevel = juce::jmax (peakLevel, blockPeak);
        numSamplesRendered += numSamples;

        progress.update ((double) numSamplesRendered / (double) juce::jmax ((juce::int64) 1, expectedEnd),
                         getSecondsRendered());

        // Silence counts only after the last event's sample has been rendered, so pauses between
        // notes never end the render.
        if (! fixedTail && numSamplesRendered > lastEvent && soundHasDiedAway (blockPeak))
            break;
    }

    // Also reached after a failed write, since the loop breaks instead of returning.
    processor.releaseResources();
    progress.finish();
    return result;
}

bool Renderer::soundHasDiedAway (float blockPeak) const
{
    return processor.getNumActiveVoices() == 0 &&
           blockPeak < juce::Decibels::decibelsToGain ((float) silenceDecibels, -1000.0f);
}
} // namespace render
