#include "SchluerforgelEditor.h"

#include "SchluerforgelProcessor.h"

SchluerforgelEditor::SchluerforgelEditor (SchluerforgelProcessor& processor)
    : juce::GenericAudioProcessorEditor (processor)
{
}
