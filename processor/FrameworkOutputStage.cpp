/*
 * Finishes the mixed voices in place: reverb first, then a gliding gain, then a tanh clip. The
 * gain therefore also scales the reverb's tail, and the clip bounds the sum of both. prepare has
 * to run before the first block, since it sets the glide's length in samples.
 */
#include "processor/FrameworkOutputStage.h"

#include "instrument/Cellar.h"

#include <cmath>

namespace processor
{

namespace
{
    /** Decibels to a linear factor, silent from -100 dB down. */
    float gainFactor (float decibels)
    {
        return juce::Decibels::decibelsToGain (decibels);
    }
} // namespace

void FrameworkOutputStage::prepare (double sampleRate, float gainDecibels)
{
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    outputGain.reset (sampleRate, schluerf::Cellar::gainGlideSeconds);
    // Outside the range 0 to 1, so the next amount cannot match it and is applied.
    lastCellar = -1.0f;
    outputGain.setCurrentAndTargetValue (gainFactor (gainDecibels));
}

void FrameworkOutputStage::setCellar (float amount)
{
    if (juce::approximatelyEqual (lastCellar, amount))
        return;

    lastCellar = amount;
    juce::Reverb::Parameters parameters;
    parameters.roomSize = schluerf::Cellar::roomSize;
    parameters.damping = schluerf::Cellar::damping;
    parameters.wetLevel = schluerf::Cellar::wetLevel (amount);
    parameters.dryLevel = schluerf::Cellar::dryLevel (amount);
    parameters.width = schluerf::Cellar::width;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

void FrameworkOutputStage::setGain (float decibels)
{
    // Setting the same level again leaves a running glide alone; a new level starts a full glide
    // from wherever the gain stands.
    outputGain.setTargetValue (gainFactor (decibels));
}

void FrameworkOutputStage::process (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per sample frame: inside the channel loop, stereo would glide twice as fast
        // and the channels would differ.
        const float gain = outputGain.getNextValue();
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = std::tanh (channels[channel][i] * gain);
    }
}
} // namespace processor
