#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SchluerforgelProcessor;

/** Placeholder until the instrument's own editor arrives: the framework's generic editor. */
class SchluerforgelEditor final : public juce::GenericAudioProcessorEditor
{
public:
    explicit SchluerforgelEditor (SchluerforgelProcessor& processor);
};
