#pragma once

/** The cellar, as every output stage sets its room: a large room with soft walls, nearly as wide
    as the stereo image; the more cellar (0..1), the more of the room and the less of the dry burp.
    And the output gain's glide, so that turning it never clicks. */
namespace schluerf::Cellar
{
inline constexpr float roomSize = 0.62f;
inline constexpr float damping = 0.6f;
inline constexpr float width = 0.85f;

constexpr float wetLevel (float amount)
{
    return 0.6f * amount;
}

constexpr float dryLevel (float amount)
{
    return 1.0f - 0.35f * amount;
}

/** How long the output gain glides to a new level, in seconds. */
inline constexpr double gainGlideSeconds = 0.02;
} // namespace schluerf::Cellar
