#pragma once

// Small helpers shared by the voice tests: starting a voice, rendering it, and reading back
// what a filter was tuned to.

#include "engine/Voice.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace schluerf
{
/** Burp types by name in test messages. */
inline void PrintTo (Type type, std::ostream* out)
{
    static const char* const names[] = { "Bierbass", "Knurrer", "Blubberer", "Hickser" };
    const auto index = static_cast<int> (type);
    if (index >= 0 && index <= 3)
        *out << names[index];
    else
        *out << "type " << index;
}
} // namespace schluerf

namespace schluerf
{
/** Write access to a voice's state, for tests that isolate one path of the sound. */
struct VoiceTestAccess
{
    static VoiceState& state (Voice& voice) noexcept { return voice; }
};
} // namespace schluerf

namespace voicetest
{

constexpr float kRate = 48000.0f;

inline schluerf::NoteStart noteStart (int note, float sampleRate = kRate, std::uint32_t noteCounter = 0)
{
    schluerf::NoteStart start;
    start.note = note;
    start.sampleRate = sampleRate;
    start.noteCounter = noteCounter;
    return start;
}

inline schluerf::Voice startedVoice (const schluerf::SoundSettings& settings, int note = 60, float sampleRate = kRate,
                                     std::uint32_t noteCounter = 0)
{
    schluerf::Voice voice;
    voice.start (noteStart (note, sampleRate, noteCounter), settings);
    return voice;
}

/** Settings of a held note that sounds until it is released. */
inline schluerf::SoundSettings endlessSettings (schluerf::Type type = schluerf::Type::Bierbass)
{
    schluerf::SoundSettings settings;
    settings.type = type;
    settings.oneShot = false;
    settings.length = schluerf::kEndlessLength;
    return settings;
}

inline std::vector<float> render (schluerf::Voice& voice, std::size_t numSamples)
{
    std::vector<float> out (numSamples);
    for (auto& sample : out)
        sample = voice.nextSample();
    return out;
}

inline std::size_t samplesIn (double seconds, float sampleRate = kRate)
{
    return static_cast<std::size_t> (std::lround (seconds * sampleRate));
}

inline void skip (schluerf::Voice& voice, double seconds)
{
    const auto numSamples = samplesIn (seconds, voice.state().sampleRate);
    for (std::size_t i = 0; i < numSamples; ++i)
        voice.nextSample();
}

/** The cutoff a filter has been tuned to, recovered from its coefficients:
    a2 / a1 = g = tan (pi fc / fs). */
inline double cutoffOf (const schluerf::Svf& filter, double sampleRate)
{
    const double g = static_cast<double> (filter.a2) / static_cast<double> (filter.a1);
    return std::atan (g) * sampleRate / 3.14159265358979323846;
}

} // namespace voicetest
