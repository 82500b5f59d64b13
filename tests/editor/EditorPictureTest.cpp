#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"

// The window keeps what does not move as cached pictures and repaints only what moves. What it
// shows must stay what painting everything anew shows: the same picture, up to a level of 1 in a
// channel where antialiasing comes out differently.

namespace
{
/** The largest difference of any channel of any pixel in an area (all of it by default) of two
    pictures of the same size. */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = a.getBounds();

    int largest = 0;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = pa.getPixelColour (x, y);
            const auto q = pb.getPixelColour (x, y);
            for (const auto difference : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                           p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                largest = juce::jmax (largest, std::abs (difference));
        }

    return largest;
}

struct EditorPicture : ::testing::Test
{
    /** The whole window at a pixel scale. */
    juce::Image render (int scale)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth() * scale, editor.getHeight() * scale, true,
                           juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        editor.paintEntireComponent (g, false);
        return image;
    }

    /** Paints only the areas the bar counter asked for over a picture of the window, as the
        window does when the counter repaints. */
    void repaintAreasOfTheCounter (juce::Image& screen, int scale)
    {
        auto areas = counter().getAreasLastRepainted();
        areas.offsetAll (counter().getPosition());

        juce::Graphics g (screen);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        g.reduceClipRegion (areas);
        editor.paintEntireComponent (g, false);
    }

    editor::BarCounter& counter() { return Access::barCounter (editor); }

    /** One beat of the counter's timer, with the areas it asks for painted over the screen: after
        a beat that repainted, the counter on the screen must show what painting all of it anew
        shows. (At rest the screen keeps the last picture while the clock goes on.) Returns
        whether the beat repainted. */
    bool tickAndCompare (juce::Image& screen, int scale, int tick)
    {
        if (! counter().tick())
            return false;

        repaintAreasOfTheCounter (screen, scale);

        // The on-screen keyboard shows the keys on its own timer; the counter is what counts.
        const auto everything = render (scale);
        EXPECT_LE (largestDifference (screen, everything, counter().getBounds() * scale), 1) << "after tick " << tick;
        return true;
    }

    /** The share of the counter's area the last tick asked to repaint. */
    double shareRepainted()
    {
        double pixels = 0.0;
        for (const auto& area : counter().getAreasLastRepainted())
            pixels += (double) area.getWidth() * area.getHeight();
        return pixels / ((double) counter().getWidth() * counter().getHeight());
    }

    void pose (std::initializer_list<float> levels, float phase)
    {
        int group = 0;
        for (const auto level : levels)
        {
            counter().setGroupState (group, level, level > 0.0f ? 29 + 12 * group : -1);
            ++group;
        }
        counter().setPhase (phase);
    }

    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor{ processor };
};

struct Pose
{
    const char* what;
    std::initializer_list<float> levels;
    float phase;
    float type;
    float vowel;
};

const Pose poses[] = {
    { "quiet", { 0, 0, 0, 0, 0, 0, 0 }, 0.0f, 0.0f, 0.5f },
    { "every drink burping", { 1, 1, 1, 1, 1, 1, 1 }, 0.45f, 0.0f, 0.5f },
    { "every drink burping later", { 1, 1, 1, 1, 1, 1, 1 }, 11.7f, 3.0f, 1.0f },
    { "filling and fading", { 0.2f, 0.6f, 1.0f, 0.0f, 0.05f, 0.9f, 0.35f }, 3.15f, 1.0f, 0.0f },
    { "bubbles barely there", { 0.04f, 0.02f, 0.5f, 0.31f, 0.36f, 0.0f, 0.7f }, 7.2f, 2.0f, 0.25f },
};

TEST_F (EditorPicture, CachedPicturesShowWhatPaintingEverythingShows)
{
    for (const int scale : { 1, 2 })
    {
        for (const auto& [what, levels, phase, type, vowel] : poses)
        {
            SCOPED_TRACE (juce::String (what) + " at scale " + juce::String (scale));
            processor.getValueTreeState().getParameter ("type")->setValueNotifyingHost (type / 3.0f);
            processor.getValueTreeState().getParameter ("vowel")->setValueNotifyingHost (vowel);
            pose (levels, phase);

            editor.setPictureCaching (false);
            const auto painted = render (scale);

            editor.setPictureCaching (true);
            const auto fromFreshCaches = render (scale);
            const auto fromKeptCaches = render (scale);

            EXPECT_LE (largestDifference (painted, fromFreshCaches), 1);
            EXPECT_LE (largestDifference (painted, fromKeptCaches), 1);
        }
    }
}

TEST_F (EditorPicture, TheAreasTheCounterRepaintsCoverEverythingThatMoves)
{
    // Keys pressed and released over two seconds of animation, across every octave.
    struct Step
    {
        int tick;
        int note;
        bool on;
    };
    const Step steps[] = { { 0, 30, true },   { 2, 45, true },   { 3, 62, true },  { 5, 70, true },
                           { 8, 81, true },   { 9, 30, false },  { 12, 90, true }, { 13, 103, true },
                           { 20, 45, false }, { 24, 62, false }, { 26, 38, true }, { 40, 103, false },
                           { 44, 70, false } };

    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        auto screen = render (scale);

        for (int tick = 0; tick < 64; ++tick)
        {
            for (const auto& step : steps)
                if (step.tick == tick)
                {
                    if (step.on)
                        processor.getKeyboardState().noteOn (1, step.note, 1.0f);
                    else
                        processor.getKeyboardState().noteOff (1, step.note, 0.0f);
                }

            ASSERT_TRUE (tickAndCompare (screen, scale, tick));
            if (HasFailure())
                return;
        }

        // The drinks fade, the last beat paints the quiet picture, and they come to rest.
        processor.getKeyboardState().allNotesOff (1);
        int tick = 64;
        while (tickAndCompare (screen, scale, tick))
        {
            ASSERT_FALSE (HasFailure());
            ASSERT_LT (++tick, 124) << "the drinks should have come to rest";
        }

        // At rest, nothing is repainted.
        EXPECT_FALSE (counter().tick());
        EXPECT_TRUE (counter().getAreasLastRepainted().isEmpty());
    }
}

TEST_F (EditorPicture, WhileOneKeyIsHeldLongOnlyWhatMovesIsRepainted)
{
    // One key held: the six drinks at rest only fizz, and the barrel's speech bubble, once full,
    // keeps its inside until its words change with the vowel and the burp type. Long enough for
    // the slowest bubbles to climb the whole glass and start again at the foot.
    processor.getKeyboardState().noteOn (1, 30, 1.0f);

    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        auto screen = render (scale);

        for (int tick = 0; tick < 200; ++tick)
        {
            if (tick == 120)
                processor.getValueTreeState().getParameter ("vowel")->setValueNotifyingHost (scale == 1 ? 0.0f : 1.0f);
            if (tick == 160)
                processor.getValueTreeState().getParameter ("type")->setValueNotifyingHost (scale == 1 ? 1.0f : 0.0f);

            ASSERT_TRUE (tickAndCompare (screen, scale, tick));
            if (HasFailure())
                return;
        }
    }

    const double oneDrinkBurping = shareRepainted();

    for (int group = 1; group < editor::BarCounter::numGroups; ++group)
        processor.getKeyboardState().noteOn (1, 29 + 12 * group, 1.0f);
    for (int tick = 0; tick < 20; ++tick)
        counter().tick();

    EXPECT_LT (oneDrinkBurping, 0.6 * shareRepainted());
}

TEST_F (EditorPicture, TheCounterRepaintsOnlyTheAreasOfItsDrinks)
{
    for (int group = 0; group < editor::BarCounter::numGroups; ++group)
        processor.getKeyboardState().noteOn (1, 29 + 12 * group, 1.0f);

    for (int tick = 0; tick < 10; ++tick)
        counter().tick();

    // The panel above the drinks, the gaps between them and the labels on the counter stay as
    // they are.
    const auto& areas = counter().getAreasLastRepainted();
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_FALSE (areas.intersects (juce::Rectangle<int> (0, counter().getHeight() - 26, counter().getWidth(), 26)));
    EXPECT_FALSE (areas.containsRectangle (counter().getLocalBounds()));

    // Painting everything anew, it repaints the whole counter, as the window did before it kept
    // pictures.
    editor.setPictureCaching (false);
    counter().tick();
    EXPECT_TRUE (counter().getAreasLastRepainted().containsRectangle (counter().getLocalBounds()));
}
} // namespace
