#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/JuceCompat.h"

namespace editor
{

namespace tavik
{

    /** The editor's one font factory. `style` flags: bit 0 bold, bit 1 italic.

    The family is "Avenir Next" where the system has it; elsewhere Lato, whose open, geometric
    letters come closest to it among the fonts a Linux system usually carries. */
    juce::Font font (float height, int style);

    /** The family name that font() uses on this system. */
    juce::String fontFamily();

} // namespace tavik

/** The editor's look: the palette, the rotary knobs, the knob/value-box split of every slider
    and the fonts of labels and text buttons. Everything else comes from the dark V4 scheme. */
class TavikLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TavikLookAndFeel();
    ~TavikLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikLookAndFeel)
};
} // namespace editor
