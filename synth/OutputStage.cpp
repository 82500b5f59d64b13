/*
 * Runs the finished mix through reverb, gain and soft clip, in that order. prepare() must come
 * first, since it sets the rates and the starting level; after that setCellar() and setGain() can
 * be called for every block, because an unchanged value costs next to nothing and leaves a running
 * glide alone.
 */
#include "synth/OutputStage.h"

#include "instrument/Cellar.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace schluerf
{

float OutputStage::gainFactor (float decibels) noexcept
{
    // Twenty decibels are a factor of ten: -20 gives 0.1, and -6 about 0.5.
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

void OutputStage::prepare (double sampleRate, float gainDecibels)
{
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    outputGain.reset (sampleRate, schluerf::Cellar::gainGlideSeconds);
    // Lies outside 0..1, so the next amount differs from it, even 0.
    lastCellar = -1.0f;
    outputGain.setCurrentAndTarget (gainFactor (gainDecibels));
}

void OutputStage::setCellar (float amount) noexcept
{
    // Close enough to the amount in use, as floats go: the room is not set again for nothing.
    const float difference = std::abs (lastCellar - amount);
    // The first test scales with the amounts, about 6e-8 at 0.5; the second catches differences
    // too small for a normal float.
    if (difference <= std::numeric_limits<float>::epsilon() * std::max (lastCellar, amount) ||
        difference < std::numeric_limits<float>::min())
        return;

    lastCellar = amount;
    Reverb::Parameters parameters;
    parameters.roomSize = schluerf::Cellar::roomSize;
    parameters.damping = schluerf::Cellar::damping;
    parameters.wetLevel = schluerf::Cellar::wetLevel (amount);
    parameters.dryLevel = schluerf::Cellar::dryLevel (amount);
    parameters.width = schluerf::Cellar::width;
    parameters.freezeMode = 0.0f;
    reverb.setParameters (parameters);
}

void OutputStage::setGain (float decibels) noexcept
{
    outputGain.setTarget (gainFactor (decibels));
}

void OutputStage::process (float* left, float* right, int numSamples) noexcept
{
    if (right != nullptr)
        reverb.processStereo (left, right, numSamples);
    else if (left != nullptr)
        reverb.processMono (left, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per sample and used for both sides, so they stay level with each other and
        // the glide keeps its length in stereo.
        const float gain = outputGain.next();
        if (left != nullptr)
            left[i] = std::tanh (left[i] * gain);
        if (right != nullptr)
            right[i] = std::tanh (right[i] * gain);
    }
}

} // namespace schluerf
