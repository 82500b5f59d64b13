/*
 * Checks the house look and feel at three levels: the fonts it hands out, the answers it gives
 * when asked directly for fonts, colours and slider layout, and the pixels it paints for a knob.
 * One test builds a whole editor and walks its component tree to see that the controls found there
 * really draw with it. The knob tests call drawRotarySlider on a transparent image and read
 * colours at computed points along the track, so their geometry has to agree with the drawing
 * code. The hover test alone needs a display and the real mouse pointer.
 */
#include <gtest/gtest.h>

#include "editor/TavikLookAndFeel.h"
#include "tests/editor/EditorTestSupport.h"

#include <typeinfo>
#include <vector>

namespace
{

//==============================================================================
TEST (TavikFont, StyleFlagsPickTheStyleByName)
{
    // The style is a set of JUCE font flags, 1 for bold and 2 for italic, so 3 asks for both.
    struct Case
    {
        int style;
        float height;
        const char* styleName;
    };

    const std::vector<Case> cases = {
        { 0, 12.5f, "Regular" }, { 1, 14.0f, "Bold" }, { 2, 12.0f, "Italic" }, { 3, 38.0f, "Bold Italic" }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.styleName);
        const auto font = editor::tavik::font (c.height, c.style);

        EXPECT_EQ (font.getTypefaceName(), editor::tavik::fontFamily());
        // The style has to be chosen by its name in the typeface. The kerning, scale and underline
        // checks below make sure that nothing else about the font is altered along the way.
        EXPECT_EQ (font.getTypefaceStyle(), c.styleName);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FALSE (font.isUnderlined());
    }
}

TEST (TavikFont, ResolvesToAnInstalledTypefaceInTheRequestedStyle)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    ASSERT_TRUE (installed.contains (editor::tavik::fontFamily())) << editor::tavik::fontFamily();

    // Avenir Next wherever the system has it; no other family is used in its place when it is there.
    if (installed.contains ("Avenir Next"))
        EXPECT_EQ (editor::tavik::fontFamily(), "Avenir Next");

    struct Case
    {
        int style;
        const char* styleName;
    };

    const std::vector<Case> cases = { { 0, "Regular" }, { 1, "Bold" }, { 2, "Italic" }, { 3, "Bold Italic" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.styleName);
        // Checked before the typeface is resolved, so that a style missing from the system is
        // reported as such and not as a wrong choice by the font function.
        ASSERT_TRUE (juce::Font::findAllTypefaceStyles (editor::tavik::fontFamily()).contains (c.styleName));

        const auto typeface = editor::tavik::font (20.0f, c.style).getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), editor::tavik::fontFamily());
        EXPECT_EQ (typeface->getStyle(), c.styleName);
    }
}

TEST (TavikFont, EveryGermanLetterAndMarkHasAGlyph)
{
    // Ten characters, each laid out alone in three styles, which makes thirty checks.
    const auto specials = utf8 ("ÄÖÜäöüß–„“");

    for (const auto style : { 0, 1, 2 })
    {
        const auto font = editor::tavik::font (24.0f, style);

        for (int i = 0; i < specials.length(); ++i)
        {
            const auto character = juce::String::charToString (specials[i]);
            SCOPED_TRACE (character + " in style " + juce::String (style));

            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, character, 0.0f, 0.0f);
            // One character must give exactly one glyph; glyph 0 is read right after this, so a
            // wrong count has to stop the test here.
            ASSERT_EQ (glyphs.getNumGlyphs(), 1);

            juce::Path outline;
            glyphs.getGlyph (0).createPath (outline);
            EXPECT_FALSE (outline.isEmpty());
            // The outline shows that there is something to draw, and the width that it takes up
            // real space at a height of 24.
            EXPECT_GT (glyphs.getBoundingBox (0, 1, true).getWidth(), 2.0f);
        }
    }
}

//==============================================================================
struct LookAndFeelTest : ::testing::Test
{
    editor::TavikLookAndFeel lookAndFeel;
};

TEST_F (LookAndFeelTest, LabelsAndButtonsUseTheHouseFontWhateverIsSetOnThem)
{
    juce::Label label;
    // The label gets a bold font of height 13 so that the regular 12.5 expected below can only
    // come from the look and feel.
    label.setFont (editor::tavik::font (13.0f, 1));
    const auto labelFont = lookAndFeel.getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 12.5f);

    juce::TextButton button ("Hickser");

    // The three heights give the same 14-point-high bold font: the text does not grow or shrink
    // with the button.
    for (const auto height : { 10, 28, 60 })
    {
        const auto buttonFont = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_EQ (buttonFont.getTypefaceStyle(), "Bold");
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), 14.0f);
        EXPECT_EQ (buttonFont.getTypefaceName(), editor::tavik::fontFamily());
    }
}

TEST_F (LookAndFeelTest, SelectorButtonsAreWashedOffAndBlueOn)
{
    // The colour when off is white with alpha 0x14, 20 of 255, a faint wash over the background.
    // The colour when on is opaque.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colour (0x14ffffff));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff2aa7ff));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffcfe3ff));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId).getAlpha(), 0);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxBackgroundColourId).getAlpha(), 0);
}

TEST_F (LookAndFeelTest, ValueBoxIsTheBottomStripOfTwentyPixels)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> knob, textBox;
    };

    // The box takes the bottom 20 pixels and the knob what is left above: 106 - 20 = 86. At a
    // height of 20 the knob has nothing left, and at 12 the box shrinks to the 12 pixels there
    // are, so neither height goes negative.
    const std::vector<Case> cases = {
        { 78, 106, { 0, 0, 78, 86 }, { 0, 86, 78, 20 } },
        { 78, 21, { 0, 0, 78, 1 }, { 0, 1, 78, 20 } },
        { 78, 20, { 0, 0, 78, 0 }, { 0, 0, 78, 20 } },
        { 40, 12, { 0, 0, 40, 0 }, { 0, 0, 40, 12 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
        // The size of 88 by 18 matches none of the expected boxes, so a layout that followed it
        // would fail in each case.
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 18); // ignored by the layout
        slider.setSize (c.width, c.height);

        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.sliderBounds, c.knob);
        EXPECT_EQ (layout.textBoxBounds, c.textBox);
    }
}

//==============================================================================
/** Every component of one kind below root, however deep it sits. */
template <typename ComponentType>
std::vector<ComponentType*> allBelow (juce::Component& root)
{
    // Collects depth first, a match before the matches inside it. The root itself is not tested.
    // The pointers are borrowed and hold only as long as the component tree does.
    std::vector<ComponentType*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* component = dynamic_cast<ComponentType*> (child))
            found.push_back (component);

        // Goes down into matching children too, because one control can contain another, as a
        // slider contains the label of its value box.
        const auto deeper = allBelow<ComponentType> (*child);
        found.insert (found.end(), deeper.begin(), deeper.end());
    }

    return found;
}

/** Succeeds when every one of the components draws with exactly this look and feel. */
template <typename ComponentType>
::testing::AssertionResult drawsWith (const std::vector<ComponentType*>& components, juce::LookAndFeel& expected)
{
    // Compares addresses, so another instance of the same class counts as a failure. It stops at
    // the first mismatch and names it. An empty list succeeds, which is why the caller checks the
    // counts first.
    for (size_t i = 0; i < components.size(); ++i)
        if (&components[i]->getLookAndFeel() != &expected)
            return ::testing::AssertionFailure()
                   << "number " << i << " of " << components.size() << " (" << typeid (*components[i]).name() << " at "
                   << components[i]->getBounds().toString() << ") draws with another look and feel";

    return ::testing::AssertionSuccess();
}

TEST (EditorLookAndFeel, EveryKnobButtonLabelAndTooltipDrawsWithTheHouseLookAndFeel)
{
    // The editor refers to the processor, so the processor is declared first and destroyed last.
    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor (processor);

    auto* house = dynamic_cast<editor::TavikLookAndFeel*> (&editor.getLookAndFeel());
    ASSERT_NE (house, nullptr);

    const auto sliders = allBelow<juce::Slider> (editor);
    const auto buttons = allBelow<juce::Button> (editor);
    const auto labels = allBelow<juce::Label> (editor);
    const auto tooltips = allBelow<juce::TooltipWindow> (editor);

    // The ten knobs; the four type buttons, the two mode buttons and the link; the captions and
    // the knobs' value boxes; the tooltip window.
    ASSERT_EQ (sliders.size(), 10u);
    // Lower limits for buttons and labels, 4 + 2 + 1 = 7 for the buttons, leave room for further
    // ones. The knobs and the tooltip window are counted exactly.
    ASSERT_GE (buttons.size(), 7u);
    ASSERT_GE (labels.size(), 23u);
    ASSERT_EQ (tooltips.size(), 1u);

    EXPECT_TRUE (drawsWith (sliders, *house));
    EXPECT_TRUE (drawsWith (buttons, *house));
    EXPECT_TRUE (drawsWith (labels, *house));
    EXPECT_TRUE (drawsWith (tooltips, *house));
}

//==============================================================================
/** Draws one knob into a transparent image and reads colours along its track. */
struct KnobPicture : LookAndFeelTest
{
    // The angles run clockwise from the top: 1.25 pi is 225 degrees, at the lower left, and 2.75
    // pi is 495, at the lower right. The sweep is 270 degrees, and its middle, 2 pi, is straight
    // up.
    static constexpr int size = 100;
    static constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
    static constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

    // Calls the look and feel directly with a position from 0 to 1. The slider is passed for its
    // state, such as enabled or hovered, and its own value plays no part in the position.
    juce::Image draw (float sliderPos)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, sliderPos, startAngle, endAngle, slider);
        return image;
    }

    /** The colour in the middle of the 5-pixel track at a fraction of the way round. */
    static juce::Colour onTrack (const juce::Image& image, float fraction)
    {
        // Example for fraction 0.5: the angle is 2 pi and the radius (100 - 6) / 2 - 2.5 = 44.5,
        // so the point is (50, 5.5) and the pixel read is (50, 5).
        const auto angle = startAngle + fraction * (endAngle - startAngle);
        const auto centre = size / 2.0f;
        const auto arcRadius = (size - 6.0f) / 2.0f - 2.5f;
        const auto p = juce::Point<float> (centre, centre).getPointOnCircumference (arcRadius, angle);
        return image.getPixelAt ((int) p.x, (int) p.y);
    }

    static bool isTrack (juce::Colour c) { return isNear (c, juce::Colour (0xff1d3b66)); }

    /** Somewhere on the gold-to-orange gradient. */
    static bool isValueArc (juce::Colour c)
    {
        // The limits on green take in both ends of the gradient and the mixtures between them. The
        // track colour fails at once on its red of 0x1d.
        return c.getAlpha() > 0xf0 && c.getRed() > 0xf0 && c.getGreen() >= 0x70 && c.getGreen() <= 0xd8 &&
               c.getBlue() < 0x50;
    }

    static bool isNear (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
               std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    juce::Slider slider{ juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow };
};

TEST_F (KnobPicture, ValueArcRunsFromTheStartToThePosition)
{
    struct Case
    {
        float sliderPos;
        std::vector<float> arcAt, trackAt;
    };

    // At 0.001 the arc would be about a quarter of a degree long, and no trace of it may show at
    // 0.02. Around the end of the half-way arc the samples keep 0.05 away, about ten pixels along
    // the track, so the edge itself is not read.
    const std::vector<Case> cases = {
        { 0.0f, {}, { 0.02f, 0.5f, 0.98f } },
        { 0.001f, {}, { 0.02f, 0.5f, 0.98f } },
        { 0.5f, { 0.05f, 0.25f, 0.45f }, { 0.55f, 0.75f, 0.95f } },
        { 1.0f, { 0.02f, 0.25f, 0.5f, 0.75f, 0.98f }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sliderPos);
        const auto image = draw (c.sliderPos);

        for (const auto f : c.arcAt)
            EXPECT_TRUE (isValueArc (onTrack (image, f))) << f << " " << onTrack (image, f).toString();

        for (const auto f : c.trackAt)
            EXPECT_TRUE (isTrack (onTrack (image, f))) << f << " " << onTrack (image, f).toString();
    }
}

TEST_F (KnobPicture, ValueArcIsGoldAtTheLowerLeftAndOrangeAtTheUpperRight)
{
    const auto image = draw (1.0f);
    // The points lie near the lower left start and just right of the top. Green is the channel
    // compared because it falls clearly from gold to orange.
    EXPECT_GT (onTrack (image, 0.02f).getGreen(), onTrack (image, 0.6f).getGreen() + 0x20);
}

TEST_F (KnobPicture, DisabledKnobShowsNoValueArc)
{
    // The positions drawn below would both show an arc on an enabled knob, so track colour at the
    // four points comes from the disabled state.
    slider.setEnabled (false);

    for (const auto pos : { 0.3f, 1.0f })
    {
        const auto image = draw (pos);

        for (const auto f : { 0.02f, 0.25f, 0.5f, 0.98f })
            EXPECT_TRUE (isTrack (onTrack (image, f))) << pos << " at " << f;
    }
}

TEST_F (KnobPicture, PointerFollowsThePosition)
{
    // The white pointer stands at 55 % of the knob radius: at the top for the middle position.
    const auto middle = draw (0.5f);
    const auto knobRadius = (size - 6.0f) / 2.0f - 9.0f;
    const auto pointerY = juce::roundToInt (size / 2.0f - knobRadius * 0.7f);

    EXPECT_TRUE (isNear (middle.getPixelAt (size / 2, pointerY), juce::Colours::white, 10));
    // At position 0 the pointer is turned to the lower left, so the same pixel must not be white.
    EXPECT_FALSE (isNear (draw (0.0f).getPixelAt (size / 2, pointerY), juce::Colours::white, 40));
}

/** Hovering needs the real mouse pointer, so this one runs with a window under the X server. */
TEST_F (KnobPicture, RimLightsUpWhileTheMouseIsOverTheKnob)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";

    // The rim is one pixel wide at the bottom of the knob, straddling two pixel rows.
    const auto rimRow = size - 12;
    // Draws anew on each call, because the hover state is read from the slider while it is being
    // drawn. The knob's radius is 38, so its lower edge lies at 50 + 38 = 88, the row that is
    // read.
    const auto rimColour = [this, rimRow]
    {
        const auto image = draw (0.0f);
        return image.getPixelAt (size / 2, rimRow);
    };

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Parks the pointer well away from the slider, which will cover 20 to 119 both ways, so the
    // first picture is taken without hovering.
    mouse.setScreenPosition ({ 600.0f, 500.0f });

    slider.setBounds (20, 20, size, size);
    ASSERT_TRUE (showOnDesktop (slider));

    ASSERT_TRUE (dispatchUntil ([this] { return ! slider.isMouseOverOrDragging(); }));
    EXPECT_TRUE (isNear (rimColour(), juce::Colour (0xff2f5f9e))) << rimColour().toString();

    // Moves the pointer over the knob, a pixel to and fro until the window has seen it arrive.
    float wiggle = 0.0f;
    // The pointer changes between x 71 and x 70 on each round, so there is a fresh movement to
    // report even if the first one came before the window was ready.
    ASSERT_TRUE (dispatchUntil (
        [&]
        {
            wiggle = 1.0f - wiggle;
            mouse.setScreenPosition ({ 70.0f + wiggle, 70.0f });
            return slider.isMouseOverOrDragging();
        }));
    EXPECT_TRUE (isNear (rimColour(), juce::Colour (0xff2aa7ff))) << rimColour().toString();

    // Only the rim changes: the track stays as it was.
    EXPECT_TRUE (isTrack (onTrack (draw (0.0f), 0.5f)));

    // The slider leaves the desktop before it is destroyed, and the pointer goes back to its
    // parking place so that it doesn't hover over the window of a later test.
    slider.removeFromDesktop();
    mouse.setScreenPosition ({ 600.0f, 500.0f });
    dispatchPendingMessages();
}

} // namespace
