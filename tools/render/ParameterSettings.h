#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{

/** Setting the instrument's parameters from the command line, and listing them. */
namespace ParameterSettings
{
    /** Sets one parameter from a plain value ("4", "0.8", a choice index "1") or from one of the
        parameter's own texts ("Knurrer", "endlos", "80 %", "500 ms", "-3 dB"). A value outside the
        parameter's range, an unknown ID and an unknown text are refused with a message. */
    juce::Result apply (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                        const juce::String& valueText);

    /** One line per parameter: ID, name, range, default and current text, in the order hosts see them. */
    juce::String describe (juce::AudioProcessorValueTreeState& state);

    /** A plain value without float noise: at most four decimals, no trailing zeros. */
    juce::String formatNumber (double value);
} // namespace ParameterSettings
} // namespace render
