/*
 * Renders the editor's content component into an off-screen image and checks the header and
 * background by reading single pixels. The fixture lays the surface out at 980 by 680 with the
 * house look and feel, and most coordinates in the tests rest on that size. Tests about the badge
 * draw twice, with it and after Access::removeBadge, and compare the two images. Nothing here puts
 * the badge back, so the picture with the badge has to be taken first.
 */
#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"

namespace
{

struct HeaderTest : ::testing::Test
{
    HeaderTest()
    {
        content.setLookAndFeel (&lookAndFeel);
        content.setSize (980, 680);
    }

    // Lets go of the look and feel while both members are still alive. Members die in reverse
    // order, so the content goes before the look and feel it was drawn with.
    ~HeaderTest() override { content.setLookAndFeel (nullptr); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
        juce::Graphics g (image);
        content.paintEntireComponent (g, false);
        return image;
    }

    // Walks the pixels of a, so both images must have the same size. countInside picks which side
    // of the rectangle is counted, which lets one helper check both that the badge changes its
    // square and that it changes nothing around it.
    static int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> inside,
                                 bool countInside)
    {
        int differences = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (inside.contains (x, y) == countInside && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++differences;

        return differences;
    }

    // Compares red, green and blue one by one and leaves alpha out.
    static bool isNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
               std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    editor::TavikLookAndFeel lookAndFeel;
    editor::SchluerforgelEditor::Content content;
};

// Covers x 18 to 105 and y 12 to 99, which puts its centre at (62, 56).
const juce::Rectangle<int> badgeSquare (18, 12, 88, 88);

TEST_F (HeaderTest, TheMakersBadgeIsARoundEmblemInItsSquare)
{
    ASSERT_NE (Access::badge (content), nullptr);

    const auto bounds = Access::badge (content)->getDrawableBounds();
    EXPECT_NEAR (bounds.getWidth(), bounds.getHeight(), 0.5f);

    // Drawn into its square: the corners show the background, the middle and the rim show the badge.
    const auto withBadge = render();
    Access::removeBadge (content);
    const auto without = render();

    EXPECT_EQ (withBadge.getPixelAt (19, 13), without.getPixelAt (19, 13));
    EXPECT_NE (withBadge.getPixelAt (62, 56), without.getPixelAt (62, 56));
    EXPECT_NE (withBadge.getPixelAt (20, 56), without.getPixelAt (20, 56));
}

TEST_F (HeaderTest, WithoutTheBadgeEverythingElseIsDrawnTheSame)
{
    const auto withBadge = render();
    Access::removeBadge (content);
    const auto without = render();

    EXPECT_EQ (countDifferences (withBadge, without, badgeSquare, false), 0);
    EXPECT_GT (countDifferences (withBadge, without, badgeSquare, true), 1000);
}

TEST_F (HeaderTest, HeaderTextsAreDrawnRightOfTheBadge)
{
    Access::removeBadge (content);
    const auto image = render();
    const auto background = juce::Colour (image.getPixelAt (600, 30));

    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
    };

    // The areas start at x 122, sixteen pixels right of the badge square's edge at 106.
    const std::vector<Case> cases{
        { "wordmark", { 122, 12, 260, 48 } },
        { "title", { 122, 60, 208, 16 } },
        { "subtitle", { 122, 78, 360, 18 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int inked = 0;

        for (int y = c.area.getY(); y < c.area.getBottom(); ++y)
            for (int x = c.area.getX(); x < c.area.getRight(); ++x)
                if (! isNear (image.getPixelAt (x, y), background, 40))
                    ++inked;

        EXPECT_GT (inked, 100);
    }

    // Between the header and the controls nothing is drawn but the background glow.
    for (int x = 400; x < 500; x += 7)
        EXPECT_TRUE (isNear (image.getPixelAt (x, 60), background, 12)) << x;
}

TEST_F (HeaderTest, AccentBarSpansTheWholeWidthFromGoldToBlue)
{
    // The second width shows that the gradient stretches with the window: its middle colour is
    // looked for at x 490, then at x 750.
    for (const auto width : { 980, 1500 })
    {
        SCOPED_TRACE (width);
        content.setSize (width, 680);
        const auto image = render();

        EXPECT_TRUE (isNear (image.getPixelAt (0, 1), juce::Colour (0xffffcf3f), 12));
        EXPECT_TRUE (isNear (image.getPixelAt (width / 2, 1), juce::Colour (0xffff7a2a), 12));
        EXPECT_TRUE (isNear (image.getPixelAt (width - 1, 1), juce::Colour (0xff2aa7ff), 12));
        // Three rows further down the bar's blue must be gone, which bounds the bar's height.
        EXPECT_FALSE (isNear (image.getPixelAt (width - 1, 4), juce::Colour (0xff2aa7ff), 40));
    }
}

TEST_F (HeaderTest, BackgroundGlowsFromTheTopMiddle)
{
    Access::removeBadge (content);
    const auto image = render();

    const auto top = image.getPixelAt (490, 340);
    const auto corner = image.getPixelAt (5, 675);

    EXPECT_GT (top.getBrightness(), corner.getBrightness());
    EXPECT_TRUE (isNear (corner, juce::Colour (0xff061430), 4)) << corner.toString();
}

} // namespace
