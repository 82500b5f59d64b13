#pragma once

namespace schluerf
{

/** One popping fizz bubble: a decaying sine whose pitch glides upwards. */
struct Bubble
{
    float phase = 0.0f;     // 0..1
    float increment = 0.0f; // cycles per sample
    float amplitude = 0.0f; // below 1e-4 the slot is silent and free
    float decay = 0.0f;     // amplitude factor per sample
    float glide = 1.0f;     // increment factor per sample

    static constexpr float silence = 1.0e-4f;

    bool isSounding() const noexcept { return amplitude >= silence; }
};

} // namespace schluerf
