#pragma once

namespace schluerf
{

/** Three formant frequencies in Hz. */
struct Formants
{
    float f1;
    float f2;
    float f3;
};

/** Formants for a vowel position: 0 is U, 0.25 O, 0.5 Ö, 0.75 A, 1 and above Ä,
    linearly interpolated in between. */
Formants formantsFor (float position) noexcept;

} // namespace schluerf
