#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{

/** Reading a state file as the standalone application's "Save current state..." writes it:
    the raw block of getStateInformation. */
namespace SavedState
{
    /** Loads the file and makes sure the processor would take it: a state block that passes the
    processor's own checks, around an element whose tag is the processor's state type (in any
    letter case). A refused file is named in the message, with the reason. */
    juce::Result load (const juce::File& file, const juce::Identifier& stateType, juce::MemoryBlock& block);
} // namespace SavedState
} // namespace render
