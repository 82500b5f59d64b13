#pragma once

#include <juce_core/juce_core.h>

/*  How the parameters read, for hosts and for the editor's value boxes. Each takes the plain
    value and a maximum length (never used: the texts are short) and returns the text. */

juce::String percentText (float value, int maximumLength);
juce::String lengthText (float seconds, int maximumLength);
juce::String vowelText (float position, int maximumLength);
juce::String throatText (float value, int maximumLength);
juce::String releaseText (float seconds, int maximumLength);
juce::String gainText (float decibels, int maximumLength);
