#pragma once

#include <juce_core/juce_core.h>

#include "instrument/FactorySounds.h"

/** The factory sounds (instrument/FactorySounds.h) as the plug-in names its programs. */
namespace FactorySounds
{
/** The name of a program, or an empty string for a program there is not. */
juce::String getProgramName (int program);

/** The program with a name, letter case aside; nothing for a name no program has. */
std::optional<int> findProgram (const juce::String& name);
} // namespace FactorySounds
