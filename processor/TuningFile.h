#pragma once

#include <juce_core/juce_core.h>

namespace processor
{

/** Reading a Scala scale (.scl) or keyboard mapping (.kbm) file for the instrument, wherever a
    musician names one: the window's file chooser or the renderer's command line. */
namespace TuningFile
{
    /** Reads the file's text into `text`. A file that does not exist, cannot be read, is a folder or
    is larger than a tuning text may be (schluerf::TuningText::maxTextBytes) is refused before it
    is read, with a German message for the musician. */
    juce::Result read (const juce::File& file, juce::String& text);
} // namespace TuningFile
} // namespace processor
