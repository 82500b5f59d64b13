/*
 * Checks the geometry of the window, then plays its on-screen keyboard with real input. The
 * geometry tests never put the editor on the desktop; they rest on one layout of 980 by 680 that
 * is scaled as a whole and not laid out again. The desktop tests extend the same fixture: they
 * show the editor in an X window, or skip if there is no display, and send keys and clicks with
 * xdotool. That input arrives as window events, so each check runs the message loop until the note
 * appears in, or leaves, the processor's keyboard state.
 */
#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"

namespace
{

struct EditorWindowTest : ::testing::Test
{
    // Declared before the editor that is built on it, so that it is also destroyed after it.
    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor{ processor };

    juce::Component& content() { return Access::content (editor); }
    juce::MidiKeyboardComponent& keyboard() { return Access::keyboard (editor); }
};

//==============================================================================
TEST_F (EditorWindowTest, OpensAtTheDesignSize)
{
    EXPECT_EQ (editor.getWidth(), 980);
    EXPECT_EQ (editor.getHeight(), 680);
    EXPECT_TRUE (editor.isResizable());
    // getBoundsInParent includes the component's transform, so this also shows that the content
    // opens at a scale of 1.
    EXPECT_EQ (content().getBoundsInParent(), juce::Rectangle<int> (0, 0, 980, 680));
}

TEST_F (EditorWindowTest, ResizingKeepsTheAspectRatioWithinTheLimits)
{
    struct Case
    {
        int requestedWidth, requestedHeight, expectedWidth, expectedHeight;
    };

    const std::vector<Case> cases = {
        { 1470, 1020, 1470, 1020 }, // one and a half times the design
        { 5000, 5000, 1960, 1360 }, // twice the design at most
        { 100, 100, 735, 510 },     // three quarters at least
        { 1960, 1360, 1960, 1360 }, { 735, 510, 735, 510 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.requestedWidth) + " x " + juce::String (c.requestedHeight));
        // Goes through the editor's constrainer, as setSize would not, so the limits and the ratio
        // are applied to the requested size.
        editor.setBoundsConstrained ({ 0, 0, c.requestedWidth, c.requestedHeight });

        EXPECT_EQ (editor.getWidth(), c.expectedWidth);
        EXPECT_EQ (editor.getHeight(), c.expectedHeight);
    }

    // Anywhere in between, the height follows the width at 980:680 (to the nearest pixel).
    for (int width = 735; width <= 1960; width += 97)
    {
        // The requested height is above the maximum of 1360 for every width, so the resulting
        // height must come from the ratio. For a width of 832, the ratio gives 577.3, and 577 or
        // 578 passes.
        editor.setBoundsConstrained ({ 0, 0, width, 2000 });
        EXPECT_NEAR ((double) editor.getHeight(), editor.getWidth() * 680.0 / 980.0, 1.0) << width;
    }
}

TEST_F (EditorWindowTest, EveryControlScalesUniformlyWithTheWindow)
{
    std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> designBounds;

    // Recorded before any resizing, while the window still has its design size.
    for (auto* child : content().getChildren())
        designBounds.emplace_back (child, child->getBounds());

    // Keeps the test from passing on an empty or nearly empty list of controls.
    ASSERT_GE (designBounds.size(), 20u);

    for (const auto scale : { 2.0f, 0.75f, 1.5f })
    {
        SCOPED_TRACE (scale);
        editor.setSize (juce::roundToInt (980 * scale), juce::roundToInt (680 * scale));

        for (const auto& [component, design] : designBounds)
        {
            EXPECT_EQ (component->getBounds(), design); // the layout itself never reflows
            const auto inEditor = editor.getLocalArea (component, component->getLocalBounds().toFloat());
            // Exact equality works because a whole coordinate times 2, 0.75 or 1.5 has no rounding
            // error in a float.
            EXPECT_EQ (inEditor, design.toFloat() * scale);
        }
    }

    editor.setSize (1960, 1360);
    // Half of the expected rectangle is the keyboard's place in the design: 948 by 186 at (16,
    // 480).
    const auto keyboardInEditor = editor.getLocalArea (&keyboard(), keyboard().getLocalBounds());
    EXPECT_EQ (keyboardInEditor, juce::Rectangle<int> (32, 960, 1896, 372));
}

TEST_F (EditorWindowTest, ControlsSitOnTheCanvasWithoutOverlapping)
{
    const auto canvas = juce::Rectangle<int> (0, 0, 980, 680);
    const auto& children = content().getChildren();

    for (auto* child : children)
        EXPECT_TRUE (canvas.contains (child->getBounds())) << child->getBounds().toString();

    // Starting j after i visits each pair once and never compares a control with itself. Controls
    // may touch, since rectangles that only share an edge do not intersect.
    for (int i = 0; i < children.size(); ++i)
        for (int j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE (children[i]->getBounds().intersects (children[j]->getBounds()))
                << children[i]->getBounds().toString() << " and " << children[j]->getBounds().toString();

    // The value box sits under its knob, inside the slider's column.
    auto& slider = Access::knobSlider (editor, 0);
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
    EXPECT_EQ (layout.textBoxBounds.getBottom(), slider.getHeight());
    EXPECT_EQ (layout.sliderBounds.getBottom(), layout.textBoxBounds.getY());
}

//==============================================================================
TEST_F (EditorWindowTest, KeyboardShowsC1ToC7FillingItsWidthWithoutScrollButtons)
{
    auto& kb = keyboard();

    EXPECT_EQ (kb.getRangeStart(), 24);
    EXPECT_EQ (kb.getRangeEnd(), 96);
    EXPECT_EQ (kb.getLowestVisibleKey(), 24);

    for (auto* child : kb.getChildren())
        EXPECT_FALSE (child->isVisible()); // the scroll buttons

    EXPECT_NEAR (kb.getRectangleForKey (24).getX(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (kb.getRectangleForKey (96).getRight(), (float) kb.getWidth(), 1.0e-2f);

    // The 43 white keys tile the width without gaps.
    float right = 0.0f;

    for (int note = 24; note <= 96; ++note)
    {
        // Black keys lie over the white ones and would break the chain of edges, so only white
        // keys are followed.
        if (juce::MidiMessage::isMidiNoteBlack (note))
            continue;

        const auto key = kb.getRectangleForKey (note);
        EXPECT_NEAR (key.getX(), right, 1.0e-3f) << note;
        // Each key's right edge becomes the left edge expected of the next, so a gap or an overlap
        // shows at the note where it occurs.
        right = key.getRight();
    }

    // The octave numbers count note 60 as C4; note 24 is 36 semitones, or three octaves, lower and
    // so reads C1.
    EXPECT_EQ (kb.getWhiteNoteText (24), "C1");
    EXPECT_EQ (kb.getWhiteNoteText (60), "C4");
    EXPECT_EQ (kb.getWhiteNoteText (96), "C7");
}

//==============================================================================
/** The editor in a real window under the X server, driven with real key presses and clicks. */
struct EditorOnDesktopTest : EditorWindowTest
{
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests can
        // rely on a shown and focused window.
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";

        ASSERT_TRUE (run ("xdotool version")) << "needs xdotool";
        editor.setTopLeftPosition (0, 0);
        ASSERT_TRUE (showOnDesktop (editor));
        dispatchPendingMessages();
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when the editor may never have been
        // put on the desktop.
        if (editor.isOnDesktop())
            editor.removeFromDesktop();

        // Handles the events still waiting while the editor and the processor exist, so none are
        // left over for the next test.
        dispatchPendingMessages();
    }

    // Asks the processor's state and not the component, so a note counts only once it has passed
    // through the window.
    bool noteOn (int note) { return processor.getKeyboardState().isNoteOn (1, note); }
};

TEST_F (EditorOnDesktopTest, ComputerKeysPlayFromC3WhileTheKeyboardHasFocus)
{
    keyboard().grabKeyboardFocus();
    // Focus arrives through the message loop. Keys sent before it could go to another control.
    ASSERT_TRUE (dispatchUntil ([this] { return keyboard().hasKeyboardFocus (false); }));

    struct Case
    {
        const char* key;
        int note;
    };

    // Counted in semitones from "a" at 48: "w" is one higher, "k" twelve higher at 60 and the
    // semicolon sixteen higher at 64.
    const std::vector<Case> cases = { { "a", 48 }, { "w", 49 }, { "k", 60 }, { "semicolon", 64 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // Press and release are sent apart, so that the note can be seen held before it ends.
        ASSERT_TRUE (run (juce::String ("xdotool keydown ") + c.key));
        EXPECT_TRUE (dispatchUntil ([&] { return noteOn (c.note); }));

        ASSERT_TRUE (run (juce::String ("xdotool keyup ") + c.key));
        EXPECT_TRUE (dispatchUntil ([&] { return ! noteOn (c.note); }));
    }
}

TEST_F (EditorOnDesktopTest, ClickingAKeyPlaysItsNoteFromTheLeftToTheRightEdge)
{
    auto& kb = keyboard();
    const auto lowY = (float) kb.getHeight() - 10.0f; // on the white keys, below the black ones

    struct Case
    {
        float x;
        int note;
    };

    // The outer two points lie two pixels inside the edges, where a keyboard that did not fill its
    // width would miss the first or last key.
    const std::vector<Case> cases = { { 2.0f, 24 },
                                      { kb.getRectangleForKey (60).getCentreX(), 60 },
                                      { (float) kb.getWidth() - 2.0f, 96 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        // xdotool works in screen coordinates, so the point is converted from the keyboard's own.
        const auto onScreen = kb.localPointToGlobal (juce::Point<float> (c.x, lowY)).roundToInt();
        const auto where = juce::String (onScreen.x) + " " + juce::String (onScreen.y);

        // With --sync, xdotool waits for the pointer to arrive before it presses, so the click
        // does not land on the previous key.
        ASSERT_TRUE (run ("xdotool mousemove --sync " + where + " mousedown 1"));
        EXPECT_TRUE (dispatchUntil ([&] { return noteOn (c.note); }));

        // Ends the note and leaves no button held down for the next row.
        ASSERT_TRUE (run ("xdotool mouseup 1"));
        EXPECT_TRUE (dispatchUntil ([&] { return ! noteOn (c.note); }));
    }
}

} // namespace
