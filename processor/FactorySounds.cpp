/*
 * Converts program names between juce::String and UTF-8 around the instrument's own lookup.
 */
#include "processor/FactorySounds.h"

namespace FactorySounds
{
juce::String getProgramName (int program)
{
    return juce::String::fromUTF8 (nameOfProgram (program));
}

std::optional<int> findProgram (const juce::String& name)
{
    // The view selects the other overload, and the temporary string outlives that call.
    return findProgram (std::string_view (name.toStdString()));
}
} // namespace FactorySounds
