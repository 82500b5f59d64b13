#pragma once

#include "engine/BurpType.h"

namespace schluerf
{

/** How strongly each part of the sound responds for one burp type. */
struct TypeProfile
{
    float noise;     // breath noise
    float rough;     // shimmer, jitter and drive from the roughness knob
    float alternate; // alternation of pulse periods
    float fizz;      // everything the fizz knob drives
    float hiccup;    // hiccup depth
    float flutter;   // flutter depth
    float bright;    // breath-noise cutoff and share of the pulse derivative
};

/** The profile row of a type; any value outside Knurrer..Hickser gets the Bierbass row. */
const TypeProfile& profileFor (Type type) noexcept;

} // namespace schluerf
