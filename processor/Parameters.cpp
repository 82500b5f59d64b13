#include "processor/ParameterTexts.h"

#include <cmath>

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String lengthText (float seconds, int)
{
    if (seconds >= 7.99f)
        return "endlos";
    if (seconds < 1.0f)
        return juce::String (juce::roundToInt (seconds * 1000.0f)) + " ms";
    return juce::String (static_cast<double> (seconds), 1) + " s";
}

juce::String vowelText (float position, int)
{
    static const char* const names[] = { "U", "O", "\xc3\x96", "A", "\xc3\x84" };
    const auto index = juce::jlimit (0L, 4L, std::lroundf (position * 4.0f));
    return juce::String::fromUTF8 (names[index]);
}

juce::String throatText (float value, int)
{
    if (value < -0.33f)
        return "Eng";
    if (value > 0.33f)
        return "Weit";
    return "Normal";
}

juce::String releaseText (float seconds, int)
{
    if (seconds < 1.0f)
        return juce::String (juce::roundToInt (seconds * 1000.0f)) + " ms";
    return juce::String (static_cast<double> (seconds), 2) + " s";
}

juce::String gainText (float decibels, int)
{
    return juce::String (static_cast<double> (decibels), 1) + " dB";
}
