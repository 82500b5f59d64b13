#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace processor
{

/** Reading a file a musician names (a state, a tuning, a MIDI file) safely: only a regular file
    is read, never a pipe or a device that would block the reader or never end, and never more
    than a limit, even when the file grows while it is read. */
namespace RegularFile
{
    enum class Problem
    {
        none,
        missing,
        folder,
        notRegular, // a pipe, a device, a socket
        tooBig,
        unreadable
    };

    /** Reads the whole file into `bytes`, which is left empty on any problem. */
    Problem read (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes);
} // namespace RegularFile
} // namespace processor
