#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render
{

/** Reads a standard MIDI file (format 0, 1 or 2, also inside a RIFF "RMID" wrapper) in one pass,
    in time linear in its size but for one sort of its events: every event of every track with its
    time in seconds, in the order the instrument plays them.

    The framework's reader grows with the square of the events at one instant, of the tempo
    changes and of the tracks; this one does not, and it checks the file's limits before it keeps
    anything. */
namespace MidiFileReader
{
    /** The most a MIDI file may hold. A long piece with dense controller data has a few megabytes. */
    inline constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;
    inline constexpr std::size_t maxEvents = 4 * 1024 * 1024;

    /** System-exclusive messages longer than this (sample dumps for other devices) are skipped: the
    longest the instrument reads, a bulk tuning dump, has 408 bytes. */
    inline constexpr std::size_t maxSysExBytes = 64 * 1024;

    struct TimedMessage
    {
        double seconds = 0.0;
        juce::MidiMessage message;
    };

    struct Contents
    {
        std::vector<TimedMessage> events; // in time order; at one time in the order of the tracks and the file
        juce::String problem;             // why the file was refused, in words; empty when it was read
        bool ok() const noexcept { return problem.isEmpty(); }
    };

    /** Channel messages and system-exclusive messages; meta events serve only for the tempo. */
    Contents read (const void* data, std::size_t numBytes);
} // namespace MidiFileReader
} // namespace render
