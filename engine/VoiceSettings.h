#pragma once

#include "engine/BurpType.h"

namespace schluerf
{

/** The longest burp in seconds. */
constexpr float kEndlessLength = 8.0f;

/** From this length up a held burp is endless: it sounds as long as the key is held. */
constexpr float kEndlessFrom = 7.99f;

/** The widest bend in semitones, up or down: as far as the widest bend range MIDI can ask for. */
constexpr float kMaxPitchBend = 96.0f;

/** The ten sound settings a voice copies at note start and refreshes once per block. */
struct SoundSettings
{
    Type type = Type::Bierbass;
    bool oneShot = false;  // false: "Halten", true: "Einmalig"
    float pressure = 0.6f; // 0..1
    float length = 2.5f;   // seconds, 0.2..8
    float roughness = 0.35f;
    float fizz = 0.3f;
    float vowel = 0.5f; // 0..1, U .. Ä
    float opening = 0.4f;
    float throat = 0.0f;  // -1 narrow .. 1 wide
    float release = 0.2f; // seconds, 0.01..2
};

/** The record the processor fills once per block and every voice reads through a pointer. */
struct VoiceSettings : SoundSettings
{
    float modWheel = 0.0f; // 0..1
};

} // namespace schluerf
