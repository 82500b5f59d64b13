/*
 * Holds the constant response table for the burp types and looks rows up by type.
 */
#include "engine/TypeProfile.h"

namespace schluerf
{

namespace
{
    // Row order must follow the numeric values of Type, which serve as indices.
    constexpr TypeProfile profiles[] = {
        { 0.07f, 0.45f, 0.15f, 1.0f, 0.0f, 1.0f, 1.0f }, // Bierbass
        { 0.22f, 1.0f, 1.0f, 0.6f, 0.0f, 1.6f, 1.25f },  // Knurrer
        { 0.12f, 0.55f, 0.2f, 2.6f, 0.0f, 0.8f, 0.85f }, // Blubberer
        { 0.1f, 0.45f, 0.1f, 0.6f, 0.92f, 0.5f, 1.1f },  // Hickser
    };
} // namespace

const TypeProfile& profileFor (Type type) noexcept
{
    const auto index = static_cast<int> (type);
    return (index >= 1 && index <= 3) ? profiles[index] : profiles[0];
}

} // namespace schluerf
