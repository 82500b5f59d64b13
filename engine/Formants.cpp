#include "engine/Formants.h"

#include <algorithm>

namespace schluerf
{

namespace
{
    // U, O, Ö, A, Ä: the five mouth shapes of the vowel knob.
    constexpr Formants vowelRows[] = {
        { 320.0f, 800.0f, 2240.0f },  { 450.0f, 830.0f, 2600.0f },  { 400.0f, 1450.0f, 2350.0f },
        { 720.0f, 1150.0f, 2500.0f }, { 600.0f, 1750.0f, 2500.0f },
    };
} // namespace

Formants formantsFor (float position) noexcept
{
    const float q = std::min (position, 1.0f);
    const float p = q < 0.0f ? 0.0f : 4.0f * q;
    const int i = std::min (static_cast<int> (p), 3);
    const float f = p - static_cast<float> (i);

    const auto& a = vowelRows[i];
    const auto& b = vowelRows[i + 1];
    return { a.f1 + (b.f1 - a.f1) * f, a.f2 + (b.f2 - a.f2) * f, a.f3 + (b.f3 - a.f3) * f };
}

} // namespace schluerf
