#pragma once

#include <atomic>

#include "editor/BarCounter.h"

/** A bar counter at its size in the editor, watching a keyboard of its own, with the burp type
    and vowel parameters at their defaults (Bierbass, "ö"). */
struct CounterFixture
{
    CounterFixture() { counter.setSize (948, 226); }

    juce::MidiKeyboardState keyboard;
    std::atomic<float> type{ 0.0f };
    std::atomic<float> vowel{ 0.5f };
    editor::BarCounter counter{ keyboard, &type, &vowel };
};
