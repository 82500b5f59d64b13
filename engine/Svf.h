#pragma once

#include "engine/VoiceMath.h"

#include <cmath>

namespace schluerf
{

/** A state-variable filter of one voice. The coefficients need a tangent, so they are set at
    control rate only. */
struct Svf
{
    float s1 = 0.0f, s2 = 0.0f;            // integrator states
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f; // coefficients
    float band = 0.0f, low = 0.0f;         // last outputs

    void setCoefficients (float cutoff, float damping, float sampleRate) noexcept
    {
        voicemath::svfCoefficients<ScalarOps> (std::tan (voicemath::svfAngle<ScalarOps> (cutoff, sampleRate)), damping,
                                               a1, a2, a3);
    }

    void step (float x) noexcept { voicemath::svfStep<ScalarOps> (s1, s2, a1, a2, a3, x, band, low); }

    void reset() noexcept { s1 = s2 = 0.0f; }
};

} // namespace schluerf
