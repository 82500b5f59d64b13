#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Reading a state file as the standalone application's "Save current state..." writes it:
    the raw block of getStateInformation. */
namespace SavedState
{
/** Loads the file and makes sure the processor would take it: the framework's binary XML
        header around an element whose tag is the processor's state type (in any letter case). */
juce::Result load (const juce::File& file, const juce::Identifier& stateType, juce::MemoryBlock& block);
} // namespace SavedState
