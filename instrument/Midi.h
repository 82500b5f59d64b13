#pragma once

#include "common/MidiValue.h"
#include "engine/VoiceSettings.h"

#include <algorithm>

/** What the instrument reads from MIDI, stated once for every front end: the pitch wheel's
    bend ranges with MPE (MIDI Polyphonic Expression) and without, and how a controller value
    becomes a note's pressure or timbre. */
namespace schluerf::Midi
{
/** The pitch wheel at rest. */
inline constexpr int pitchWheelCentre = schluerf::midi::centreOf14Bits;

/** The widest bend range in semitones a zone's notes or master channel can be set to (RPN 0). */
inline constexpr int maxBendRange = static_cast<int> (schluerf::kMaxPitchBend);

/** The bend ranges an MPE zone starts with: each note's own channel, and the master channel
    that bends all of the zone's notes together (also the wheel's range outside MPE). */
inline constexpr int defaultPerNoteBendRange = 48;
inline constexpr int defaultMasterBendRange = 2;

/** Controller 74 at rest: the note's timbre as the knobs set it. */
inline constexpr int timbreCentre = 64;

/** A bend range kept within what the instrument plays: 0..96 semitones. */
constexpr int bendRangeWithinLimits (int semitones) noexcept
{
    return std::clamp (semitones, 0, maxBendRange);
}

/** Controller 74 (0..127, 64 at rest) as a timbre of -1..1: both halves reach their end. */
inline float timbreOf (int value) noexcept
{
    const int offset = value - timbreCentre;
    return static_cast<float> (offset) / (offset > 0 ? 63.0f : 64.0f);
}

/** Channel pressure or aftertouch (0..127) as 0..1. */
inline float pressureOf (int value) noexcept
{
    return static_cast<float> (value) / 127.0f;
}
} // namespace schluerf::Midi
