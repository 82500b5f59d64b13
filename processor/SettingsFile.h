#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace processor
{

/** The standalone application's settings file (its audio setup, the last state, the window's
    place), checked before the framework reads it: the framework's XML reader recurses with the
    nesting and expands entities without end, so a damaged or hostile file would end the
    application before its window opens, every time it starts. */
namespace SettingsFile
{
    /** A settings file holds the audio setup and the last state, in base64 a third larger than the
    state's own limit; more is no settings file. */
    inline constexpr std::size_t maxBytes = 32 * 1024 * 1024;

    /** Why the file cannot be read safely, in words; empty when it can, or when there is none. */
    juce::String problemWith (const juce::File& file);

    /** Moves a file that cannot be read safely aside, to the same name with ".unreadable" added,
    so that the application starts with its defaults and the file is still there to look at.
    Returns the problem, empty when the file was left alone. */
    juce::String setAsideIfUnreadable (const juce::File& file);
} // namespace SettingsFile
} // namespace processor
