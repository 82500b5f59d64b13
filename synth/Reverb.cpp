/*
 * A reverb in the well-known Freeverb layout: each channel sends the input through eight parallel
 * combs, which make the decaying tail, and then through four allpasses in series, which thicken
 * it. setParameters only sets targets; the process functions move towards them by one ramp step
 * per sample. setSampleRate sizes the delay lines, and so may allocate, empties them and ends
 * glides in progress. The filters need that sizing before they process anything, which is why the
 * constructor does it too.
 */
#include "synth/Reverb.h"

#include <algorithm>

namespace schluerf
{

namespace
{
    /** Rounds the tiniest values to a grid a tenth wide in float steps, so that a decaying feedback
        loop reaches exact zero instead of crawling through denormal numbers. */
    inline void undenormalise (float& x) noexcept
    {
        // Near 0.1 neighbouring floats are about 7.5e-9 apart, so an x of 1e-9 is lost in the
        // addition and the subtraction leaves 0. The two steps must stay separate: arithmetic that
        // merges them would do nothing.
        x += 0.1f;
        x -= 0.1f;
    }
} // namespace

Reverb::Reverb()
{
    setParameters (Parameters());
    setSampleRate (44100.0);
}

void Reverb::setParameters (const Parameters& newParameters) noexcept
{
    constexpr float wetScaleFactor = 3.0f;
    constexpr float dryScaleFactor = 2.0f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTarget (newParameters.dryLevel * dryScaleFactor);
    // The wet level is split into a share for the own side and one for the opposite side. Wet 0.6
    // scales to 1.8; at width 0.85 the shares are 1.665 and 0.135, which add up to 1.8 again.
    // Width 1 keeps the sides apart, and width 0 makes both outputs' wet parts equal.
    wetGain1.setTarget (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTarget (0.5f * wet * (1.0f - newParameters.width));

    // The combs pile up many repeats, so their input is kept small. When frozen nothing new
    // enters. Unlike the other levels, this one switches without a glide.
    gain = isFrozen (newParameters.freezeMode) ? 0.0f : 0.015f;
    // Stored before updateDamping, which reads the stored copy.
    parameters = newParameters;
    updateDamping();
}

void Reverb::setSampleRate (double sampleRate)
{
    // The delays in samples at 44.1 kHz, scaled to the rate with the fraction cut off.
    static constexpr short combTunings[numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr short allPassTunings[numAllPasses] = { 556, 441, 341, 225 };
    // The right channel's delays are this much longer, so that one shared input gives two
    // different tails.
    constexpr int stereoSpread = 23;
    const int intSampleRate = static_cast<int> (sampleRate);

    // At rates far below any audio (under 200 Hz) a delay would be shorter than one sample.
    const auto sized = [] (int samples) { return std::max (samples, 1); };

    for (int i = 0; i < numCombs; ++i)
    {
        // In whole numbers: at 48 kHz the first comb gets 48000 * 1116 / 44100 = 1214 samples on
        // the left and 1239 on the right.
        comb[0][i].setSize (sized ((intSampleRate * combTunings[i]) / 44100));
        comb[1][i].setSize (sized ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100));
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPass[0][i].setSize (sized ((intSampleRate * allPassTunings[i]) / 44100));
        allPass[1][i].setSize (sized ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100));
    }

    constexpr double smoothTime = 0.01;
    // A glide takes 480 samples at 48 kHz. Resetting also puts each value straight on its target.
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void Reverb::reset() noexcept
{
    for (int j = 0; j < numChannels; ++j)
    {
        for (auto& filter : comb[j])
            filter.clear();
        for (auto& filter : allPass[j])
            filter.clear();
    }
}

void Reverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float input = (left[i] + right[i]) * gain;
        float outL = 0.0f;
        float outR = 0.0f;

        // One step per sample, shared by both channels. Calling next inside the comb loop would
        // make the glide eight times too fast.
        const float damp = damping.next();
        const float feedbackLevel = feedback.next();

        for (int j = 0; j < numCombs; ++j) // the combs in parallel
        {
            outL += comb[0][j].process (input, damp, feedbackLevel);
            outR += comb[1][j].process (input, damp, feedbackLevel);
        }

        for (int j = 0; j < numAllPasses; ++j) // the allpasses in series
        {
            outL = allPass[0][j].process (outL);
            outR = allPass[1][j].process (outR);
        }

        const float dry = dryGain.next();
        const float wet1 = wetGain1.next();
        const float wet2 = wetGain2.next();

        // The right output uses outL and not left[i], so overwriting the left sample first does no
        // harm.
        left[i] = outL * wet1 + outR * wet2 + left[i] * dry;
        right[i] = outR * wet1 + outL * wet2 + right[i] * dry;
    }
}

void Reverb::processMono (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // One channel instead of a sum, so the combs get half of what the same signal on both
        // stereo sides would send.
        const float input = samples[i] * gain;
        float output = 0.0f;

        const float damp = damping.next();
        const float feedbackLevel = feedback.next();

        for (int j = 0; j < numCombs; ++j)
            output += comb[0][j].process (input, damp, feedbackLevel);

        for (int j = 0; j < numAllPasses; ++j)
            output = allPass[0][j].process (output);

        const float dry = dryGain.next();
        const float wet1 = wetGain1.next();

        samples[i] = output * wet1 + samples[i] * dry;
    }
}

void Reverb::updateDamping() noexcept
{
    constexpr float roomScaleFactor = 0.28f;
    constexpr float roomOffset = 0.7f;
    constexpr float dampScaleFactor = 0.4f;

    if (isFrozen (parameters.freezeMode))
    {
        // Without damping and with full feedback the combs repeat what they hold; together with
        // the input gain of 0 the tail neither fades nor grows.
        damping.setTarget (0.0f);
        feedback.setTarget (1.0f);
    }
    else
    {
        damping.setTarget (parameters.damping * dampScaleFactor);
        // Maps a room size of 0..1 to a feedback of 0.7..0.98, below 1 so that the tail dies away.
        // Size 0.62 gives 0.8736.
        feedback.setTarget (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void Reverb::CombFilter::setSize (int size)
{
    if (size != bufferSize)
    {
        // The old position could lie past the end of a shorter buffer.
        bufferIndex = 0;
        buffer.assign (static_cast<std::size_t> (size), 0.0f);
        bufferSize = size;
    }
    clear();
}

void Reverb::CombFilter::clear() noexcept
{
    last = 0.0f;
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float Reverb::CombFilter::process (float input, float damp, float feedbackLevel) noexcept
{
    // Read before the slot is overwritten: it holds the sample from bufferSize steps ago, which
    // sets the delay.
    const float output = buffer[static_cast<std::size_t> (bufferIndex)];
    // A one-pole low-pass inside the loop, so high notes fade faster with each round. With damp
    // 0.24, 0.76 of the new sample is mixed with 0.24 of the previous result.
    last = (output * (1.0f - damp)) + (last * damp);
    undenormalise (last);

    float temp = input + (last * feedbackLevel);
    undenormalise (temp);
    buffer[static_cast<std::size_t> (bufferIndex)] = temp;
    bufferIndex = (bufferIndex + 1) % bufferSize;
    return output;
}

void Reverb::AllPassFilter::setSize (int size)
{
    if (size != bufferSize)
    {
        bufferIndex = 0;
        buffer.assign (static_cast<std::size_t> (size), 0.0f);
        bufferSize = size;
    }
    clear();
}

void Reverb::AllPassFilter::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float Reverb::AllPassFilter::process (float input) noexcept
{
    const float bufferedValue = buffer[static_cast<std::size_t> (bufferIndex)];
    float temp = input + (bufferedValue * 0.5f);
    undenormalise (temp);
    buffer[static_cast<std::size_t> (bufferIndex)] = temp;
    bufferIndex = (bufferIndex + 1) % bufferSize;
    // Subtracting the input is what spreads sound in time while passing all pitches about equally.
    // A single 1 comes out as -1 at once, as 1 after bufferSize samples and as 0.5 after as many
    // again.
    return bufferedValue - input;
}

} // namespace schluerf
