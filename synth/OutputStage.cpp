#include "synth/OutputStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace schluerf
{

float OutputStage::gainFactor (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

void OutputStage::prepare (double sampleRate, float gainDecibels)
{
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    outputGain.reset (sampleRate, 0.02);
    lastCellar = -1.0f;
    outputGain.setCurrentAndTarget (gainFactor (gainDecibels));
}

void OutputStage::setCellar (float amount) noexcept
{
    // Close enough to the amount in use, as floats go: the room is not set again for nothing.
    const float difference = std::abs (lastCellar - amount);
    if (difference <= std::numeric_limits<float>::epsilon() * std::max (lastCellar, amount) ||
        difference < std::numeric_limits<float>::min())
        return;

    // A large room with soft walls, nearly as wide as the stereo image: the more cellar, the
    // more of the room and the less of the dry burp.
    lastCellar = amount;
    Reverb::Parameters parameters;
    parameters.roomSize = 0.62f;
    parameters.damping = 0.6f;
    parameters.wetLevel = 0.6f * amount;
    parameters.dryLevel = 1.0f - 0.35f * amount;
    parameters.width = 0.85f;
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
        const float gain = outputGain.next();
        if (left != nullptr)
            left[i] = std::tanh (left[i] * gain);
        if (right != nullptr)
            right[i] = std::tanh (right[i] * gain);
    }
}

} // namespace schluerf
