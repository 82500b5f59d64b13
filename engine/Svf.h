#pragma once

#include <cmath>

namespace schluerf
{

/** Two-integrator state-variable filter with trapezoidal integration.
    The coefficients need a tangent, so they are set at control rate only. */
struct Svf
{
    float s1 = 0.0f, s2 = 0.0f;            // integrator states
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f; // coefficients
    float k = 1.0f;                        // damping, 1/Q
    float band = 0.0f, low = 0.0f;         // last outputs

    void setCoefficients (float cutoff, float damping, float sampleRate) noexcept
    {
        const float g = std::tan (3.14159265358979f * cutoff / sampleRate);
        a1 = 1.0f / (1.0f + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
        k = damping;
    }

    void step (float x) noexcept
    {
        const float d = x - s2;
        const float bp = a1 * s1 + a2 * d;
        const float lp = s2 + a2 * s1 + a3 * d;
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        band = bp;
        low = lp;
    }

    /** Band-pass output normalised to unity gain at the cutoff. */
    float bandPass() const noexcept { return k * band; }

    void reset() noexcept { s1 = s2 = 0.0f; }
};

} // namespace schluerf
