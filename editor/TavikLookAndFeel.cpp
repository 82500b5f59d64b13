/*
 * Supplies the font, default colours and slider drawing for components that use this look. The
 * font helpers pick one family for the whole process, and both font overrides go through them. For
 * a slider, getSliderLayout first splits the bounds into a knob area and a value strip;
 * drawRotarySlider then paints track, value arc, knob and pointer from the same centre and radius,
 * each over the one before.
 */
#include "editor/TavikLookAndFeel.h"

namespace editor
{

namespace tavik
{

    juce::String fontFamily()
    {
        // The installed fonts are searched on the first call only; a font installed later goes
        // unnoticed until the program restarts. Lato is the fallback by name, without a check that
        // it is there.
        static const juce::String family = []
        {
            const juce::String preferred ("Avenir Next");
            return juce::Font::findAllTypefaceNames().contains (preferred) ? preferred : juce::String ("Lato");
        }();

        return family;
    }

    juce::Font font (float height, int style)
    {
        // The bits combine: 3 gives "Bold Italic", while 4 has neither bit set and gives
        // "Regular".
        const bool bold = (style & 1) != 0;
        const bool italic = (style & 2) != 0;
        const char* styleName = bold ? (italic ? "Bold Italic" : "Bold") : (italic ? "Italic" : "Regular");
        return juce::Font (juce::FontOptions (fontFamily(), styleName, height));
    }

} // namespace tavik

namespace
{
    constexpr float kTrackThickness = 5.0f;
    constexpr float kKnobGap = 4.0f;
    constexpr int kTextStripHeight = 20;

    const juce::Colour kTrackColour (0xff1d3b66);
    const juce::Colour kGold (0xffffcf3f);
    const juce::Colour kOrange (0xffff7a2a);
    const juce::Colour kKnobTop (0xff415f8b);
    const juce::Colour kKnobBottom (0xff061430);
    const juce::Colour kRimColour (0xff2f5f9e);
    const juce::Colour kRimHoverColour (0xff2aa7ff);
} // namespace

TavikLookAndFeel::TavikLookAndFeel()
{
    // Colours are ARGB, so a leading 00 hides the outline and background entirely, and 66 leaves
    // the highlight about 40 % opaque.
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffcfe3ff));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x662aa7ff));
    setColour (juce::Label::textColourId, juce::Colour (0xff8fd0ff));
    setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff2aa7ff));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff061430));
    setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffffffff));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0x14ffffff));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2aa7ff));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcfe3ff));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2f5f9e));
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xff061430));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffcfe3ff));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff2f5f9e));
}

TavikLookAndFeel::~TavikLookAndFeel() = default;

juce::Font TavikLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The height stays 14 whatever the button's size; TuningButton also works out its side margin
    // from this font.
    return tavik::font (14.0f, 1);
}

juce::Font TavikLookAndFeel::getLabelFont (juce::Label&)
{
    return tavik::font (12.5f, 0);
}

void TavikLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // reduced() never lets the width or height fall below zero.
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);

    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    // Angles run clockwise from twelve o'clock, for the arcs as for the pointer's rotation.
    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Half of kTrackThickness, so the stroke's outer edge meets the radius; change both together.
    // A 60 x 60 area gives radius 27, an arc at 24.5 and a stroke from 22 to 27.
    const auto arcRadius = radius - 2.5f;
    const juce::PathStrokeType stroke (kTrackThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (kTrackColour);
    g.strokePath (track, stroke);

    if (slider.isEnabled() && sliderPos > 0.001f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, toAngle, true);
        // The gradient spans the whole dial, not the arc, so a point on the arc keeps its colour
        // as the value grows.
        g.setGradientFill (
            juce::ColourGradient (kGold, cx - radius, cy + radius, kOrange, cx + radius, cy - radius, false));
        g.strokePath (valueArc, stroke);
    }

    // With radius 27 the knob gets 18, which leaves the gap of 4 inside the track.
    const auto knobRadius = radius - (kTrackThickness + kKnobGap);
    const juce::Rectangle<float> knob (cx - knobRadius, cy - knobRadius, 2.0f * knobRadius, 2.0f * knobRadius);

    g.setGradientFill (juce::ColourGradient (kKnobTop, cx, cy - knobRadius, kKnobBottom, cx, cy + knobRadius, false));
    g.fillEllipse (knob);

    // Dragging counts too, so the rim stays lit when the mouse leaves the knob mid-drag.
    g.setColour (slider.isMouseOverOrDragging() ? kRimHoverColour : kRimColour);
    g.drawEllipse (knob, 1.0f);

    juce::Path pointer;
    // Built pointing up around the origin, then rotated and only afterwards moved to the centre;
    // the other order would swing it around the component's corner.
    pointer.addRoundedRectangle (-1.5f, 3.0f - knobRadius, 3.0f, knobRadius * 0.55f, 1.5f);
    g.setColour (juce::Colours::white);
    g.fillPath (pointer, juce::AffineTransform::rotation (toAngle).translated (cx, cy));
}

juce::Slider::SliderLayout TavikLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto bounds = slider.getLocalBounds();
    // The value strip comes first: a height of 80 gives 60 to the knob and 20 to the text, a
    // height of 15 gives all to the text.
    const auto stripHeight = juce::jmin (kTextStripHeight, bounds.getHeight());

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = bounds.withTop (bounds.getBottom() - stripHeight);
    layout.sliderBounds = bounds.withHeight (bounds.getHeight() - stripHeight);
    return layout;
}
} // namespace editor
