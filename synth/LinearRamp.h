#pragma once

#include <cmath>

namespace schluerf
{

/** A value that glides in a straight line to each new target over a fixed number of samples, one
    step per sample. A new target restarts the glide from wherever the value stands. Without a
    glide time a new target is taken at once. */
class LinearRamp
{
public:
    explicit LinearRamp (float initialValue = 0.0f) noexcept
        : current (initialValue)
        , target (initialValue)
    {
    }

    /** The glide time, as a number of samples of this rate (the fraction cut off); the value
        stops where it is heading. */
    void reset (double sampleRate, double seconds) noexcept
    {
        reset (static_cast<int> (std::floor (seconds * sampleRate)));
    }

    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTarget (target);
    }

    void setCurrentAndTarget (float value) noexcept
    {
        target = current = value;
        countdown = 0;
    }

    void setTarget (float value) noexcept
    {
        if (value == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTarget (value);
            return;
        }

        target = value;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float> (countdown);
    }

    /** The value of the next sample. */
    float next() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        if (countdown > 0)
            current += step;
        else
            current = target;
        return current;
    }

    bool isGliding() const noexcept { return countdown > 0; }
    float getTarget() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};

} // namespace schluerf
