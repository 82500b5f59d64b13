#include "tuning/Tuning.h"

#include <cmath>

namespace schluerf
{

Tuning::Tuning() noexcept
{
    for (int key = 0; key < numKeys; ++key)
    {
        pitch[static_cast<std::size_t> (key)] = static_cast<float> (key);
        mapped[static_cast<std::size_t> (key)] = true;
    }
}

bool Tuning::isEqualTemperament() const noexcept
{
    for (int key = 0; key < numKeys; ++key)
        if (! mapped[static_cast<std::size_t> (key)] ||
            pitch[static_cast<std::size_t> (key)] != static_cast<float> (key))
            return false;

    return true;
}

double Tuning::frequencyOf (int key) const noexcept
{
    if (key < 0 || key >= numKeys || ! mapped[static_cast<std::size_t> (key)])
        return 0.0;

    return frequencyOfPitch (static_cast<double> (pitch[static_cast<std::size_t> (key)]));
}

void Tuning::setPitch (int key, double newPitch) noexcept
{
    if (key < 0 || key >= numKeys)
        return;

    pitch[static_cast<std::size_t> (key)] = limitedPitch (newPitch);
    mapped[static_cast<std::size_t> (key)] = true;
}

double Tuning::pitchOfFrequency (double hz) noexcept
{
    return 69.0 + 12.0 * std::log2 (hz / 440.0);
}

double Tuning::frequencyOfPitch (double pitchValue) noexcept
{
    return 440.0 * std::exp2 ((pitchValue - 69.0) / 12.0);
}

float Tuning::limitedPitch (double pitchValue) noexcept
{
    // Written so that a NaN, which no tuning should ever produce, lands on the lowest pitch
    // rather than in a voice.
    if (! (pitchValue >= minPitch))
        pitchValue = minPitch;

    if (pitchValue > maxPitch)
        pitchValue = maxPitch;

    // Rounding to float must not carry a pitch at a limit past it.
    auto rounded = static_cast<float> (pitchValue);
    if (static_cast<double> (rounded) < minPitch)
        rounded = std::nextafter (rounded, 0.0f);
    else if (static_cast<double> (rounded) > maxPitch)
        rounded = std::nextafter (rounded, 0.0f);

    return rounded;
}

} // namespace schluerf
