#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "instrument/Parameters.h"

namespace processor
{

/** The instrument's parameters as the framework holds them: built from the rows of the table in
    instrument/Parameters.h, which says everything about each parameter once. */
namespace ParameterLayout
{
    /** The range with its skew, as the parameter holds it. */
    juce::NormalisableRange<float> rangeOf (const schluerf::Parameters::Info& parameter);

    /** The names of a choice parameter's entries; empty for the others. */
    juce::StringArray choiceNamesOf (const schluerf::Parameters::Info& parameter);

    /** The parameters for the processor's value tree, in the order of `all`. */
    juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
} // namespace processor
