#include <gtest/gtest.h>

#include "tests/support/FloatBits.h"

#include "tests/editor/CounterFixture.h"

#include <cstring>
#include <limits>

/*  Rendering checks on the counter at its editor size, 948 × 226: the counter's top edge is at
    y = 188 and each slot is 948 / 7 ≈ 135.4 wide. Each test compares only the pixels of the
    region where the behaviour shows. */

namespace
{
constexpr float slotWidth = 948.0f / 7.0f;

// The Bierfass (group 0) speech bubble spans (7, 18) to (128, 58); this strip at its left end
// holds nothing else, not even the burp rings, which stay near the slot centre.
const juce::Rectangle<int> barrelBubbleStrip{ 12, 24, 20, 30 };

// The word line of the Bierfass bubble.
const juce::Rectangle<int> barrelBubbleWord{ 7, 20, 121, 22 };

// Around the Bierfass face: eyes near y = 134, mouth near y = 147.
const juce::Rectangle<int> barrelFace{ 40, 120, 56, 40 };

// The body of the Pils glass (group 3) below its foam, where its face is: eyes near y = 143.
const juce::Rectangle<int> pilsFace{ juce::roundToInt (3.5f * slotWidth) - 20, 128, 40, 47 };

// The whole Bierfass slot, and everything above the tallest drink's foam crown.
const juce::Rectangle<int> barrelSlot{ 0, 0, 135, 226 };
const juce::Rectangle<int> skyAboveDrinks{ 0, 0, 948, 70 };

juce::Image render (editor::BarCounter& counter)
{
    juce::Image image (juce::Image::ARGB, 948, 226, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0a2147)); // the editor's background behind the panel
    counter.paint (g);
    return image;
}

/** Pixels in area whose colour differs between a and b by more than tolerance in any channel. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            const int difference =
                juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                            std::abs (p.getBlue() - q.getBlue()));
            count += difference > tolerance ? 1 : 0;
        }
    }

    return count;
}

int countNearWhitePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            count += (p.getRed() > 225 && p.getGreen() > 225 && p.getBlue() > 225) ? 1 : 0;
        }

    return count;
}

//==============================================================================
struct BubbleCase
{
    float level;
    int note;
    bool bubbleShown;
};

void PrintTo (const BubbleCase& c, std::ostream* os)
{
    *os << "level " << c.level << ", note " << c.note;
}

class SpeechBubble
    : public ::testing::TestWithParam<BubbleCase>
    , protected CounterFixture
{
};

TEST_P (SpeechBubble, ShowsOnlyAboveTheThresholdAndOnceANoteIsKnown)
{
    const auto& c = GetParam();
    counter.setPhase (5.0f);

    counter.setGroupState (0, 0.0f, c.note);
    const auto quiet = render (counter);
    counter.setGroupState (0, c.level, c.note);
    const auto posed = render (counter);

    const int changed = countDifferentPixels (quiet, posed, barrelBubbleStrip, 2);

    if (c.bubbleShown)
        EXPECT_GT (changed, barrelBubbleStrip.getWidth() * barrelBubbleStrip.getHeight() / 2);
    else
        EXPECT_EQ (changed, 0);
}

INSTANTIATE_TEST_SUITE_P (AroundThreeHundredths, SpeechBubble,
                          ::testing::Values (BubbleCase{ 0.02f, 30, false }, BubbleCase{ 0.03f, 30, false },
                                             BubbleCase{ 0.031f, 30, true }, BubbleCase{ 0.5f, 30, true },
                                             BubbleCase{ 1.0f, 35, true }, BubbleCase{ 1.0f, -1, false }));

//==============================================================================
struct FaceCase
{
    float level;
    bool calm; // open white eyes and a smile, rather than squeezed eyes and an open mouth
};

void PrintTo (const FaceCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class DrinkFace
    : public ::testing::TestWithParam<FaceCase>
    , protected CounterFixture
{
};

TEST_P (DrinkFace, OpenEyesUpToThirtyFiveHundredthsSqueezedAbove)
{
    counter.setPhase (2.0f);
    counter.setGroupState (3, GetParam().level, 60);

    const int whiteOfEyes = countNearWhitePixels (render (counter), pilsFace);

    if (GetParam().calm)
        EXPECT_GT (whiteOfEyes, 20);
    else
        EXPECT_EQ (whiteOfEyes, 0);
}

INSTANTIATE_TEST_SUITE_P (AroundThirtyFiveHundredths, DrinkFace,
                          ::testing::Values (FaceCase{ 0.0f, true }, FaceCase{ 0.2f, true }, FaceCase{ 0.35f, true },
                                             FaceCase{ 0.3501f, false }, FaceCase{ 0.6f, false },
                                             FaceCase{ 1.0f, false }));

//==============================================================================
struct StillnessCase
{
    float level;
    bool moves;
};

void PrintTo (const StillnessCase& c, std::ostream* os)
{
    *os << "level " << c.level;
}

class Stillness
    : public ::testing::TestWithParam<StillnessCase>
    , protected CounterFixture
{
};

TEST_P (Stillness, QuietDrinksDoNotMoveWithTheClock)
{
    for (int g = 0; g < editor::BarCounter::numGroups; ++g)
        counter.setGroupState (g, GetParam().level, 30 + 12 * g);

    counter.setPhase (1.0f);
    const auto before = render (counter);
    counter.setPhase (13.7f);
    const auto after = render (counter);

    // The barrel has no rising bubbles inside, so all of its slot is still at rest; above the
    // drinks only the bubbles and rings of active drinks move.
    for (const auto& area : { barrelSlot, skyAboveDrinks })
    {
        const int changed = countDifferentPixels (before, after, area);

        if (GetParam().moves)
            EXPECT_GT (changed, 50) << area.toString();
        else
            EXPECT_EQ (changed, 0) << area.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (QuietAndActive, Stillness,
                          ::testing::Values (StillnessCase{ 0.0f, false }, StillnessCase{ 0.5f, true },
                                             StillnessCase{ 1.0f, true }));

//==============================================================================
struct ClampCase
{
    float typeA, vowelA;
    float typeB, vowelB;
    bool same;
};

void PrintTo (const ClampCase& c, std::ostream* os)
{
    *os << "type " << c.typeA << " vowel " << c.vowelA << " against type " << c.typeB << " vowel " << c.vowelB;
}

class ParameterClamping
    : public ::testing::TestWithParam<ClampCase>
    , protected CounterFixture
{
};

TEST_P (ParameterClamping, OutOfRangeValuesActLikeTheNearestChoice)
{
    const auto& c = GetParam();
    counter.setPhase (3.0f);
    counter.setGroupState (0, 1.0f, 40);

    type = c.typeA;
    vowel = c.vowelA;
    const auto a = render (counter);
    type = c.typeB;
    vowel = c.vowelB;
    const auto b = render (counter);

    // The burp word shows both parameters, the mouth shows the vowel.
    const int changed = countDifferentPixels (a, b, barrelBubbleWord) + countDifferentPixels (a, b, barrelFace);

    if (c.same)
        EXPECT_EQ (changed, 0);
    else
        EXPECT_GT (changed, 0);
}

INSTANTIATE_TEST_SUITE_P (TypeAndVowel, ParameterClamping,
                          ::testing::Values (ClampCase{ 3.9f, 0.5f, 3.0f, 0.5f, true },    // Hickser, fraction cut off
                                             ClampCase{ 7.0f, 0.5f, 3.0f, 0.5f, true },    // above the last type
                                             ClampCase{ -2.0f, 0.5f, 0.0f, 0.5f, true },   // below the first type
                                             ClampCase{ 3.0f, 0.5f, 2.0f, 0.5f, false },   // Hickser against Blubberer
                                             ClampCase{ 0.0f, 0.125f, 0.0f, 0.25f, true }, // half way rounds up to "o"
                                             ClampCase{ 0.0f, 1.6f, 0.0f, 1.0f, true },    // above "ä"
                                             ClampCase{ 0.0f, 0.125f, 0.0f, 0.0f, false }  // "o" against "u"
                                             ));

using testsupport::floatWithBits;

constexpr float infinity = std::numeric_limits<float>::infinity();

// Raw values that are no number at all, or endless, act like the first choice or the nearest end.
INSTANTIATE_TEST_SUITE_P (NotANumberAndInfinite, ParameterClamping,
                          ::testing::Values (ClampCase{ std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f, 0.5f,
                                                        true },
                                             ClampCase{ floatWithBits (0x7fc00001), 0.5f, 0.0f, 0.5f, true },
                                             ClampCase{ floatWithBits (0xffc12345), 0.5f, 0.0f, 0.5f, true },
                                             ClampCase{ 3.0f, floatWithBits (0x7fc00001), 3.0f, 0.0f, true },
                                             ClampCase{ 3.0f, floatWithBits (0xffc12345), 3.0f, 0.0f, true },
                                             ClampCase{ infinity, infinity, 3.0f, 1.0f, true },
                                             ClampCase{ -infinity, -infinity, 0.0f, 0.0f, true }));

//==============================================================================
// drawDrink draws one drink wherever its foot is put, as large as it is told, and leaves the
// context as it found it: the same drink one slot further right is the same picture, moved.
struct DrinkCase
{
    int index;
    float level;
    float scale;
};

void PrintTo (const DrinkCase& c, std::ostream* os)
{
    *os << "drink " << c.index << ", level " << c.level << ", scale " << c.scale;
}

class DrinkDrawing
    : public ::testing::TestWithParam<DrinkCase>
    , protected CounterFixture
{
protected:
    juce::Image drawnAt (juce::Point<float> base, juce::Rectangle<int>* clipAfter = nullptr)
    {
        juce::Image image (juce::Image::ARGB, 948, 226, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0a2147));
        const auto& c = GetParam();
        counter.drawDrink (g, base, c.scale, c.index, c.level);

        if (clipAfter != nullptr)
            *clipAfter = g.getClipBounds();

        // Whatever the drink set, this is painted as it would be on a fresh context.
        g.fillRect (0, 0, 4, 4);
        return image;
    }
};

TEST_P (DrinkDrawing, StandsOnItsFootAndLeavesTheContextAsItFoundIt)
{
    counter.setPhase (7.3f);
    juce::Rectangle<int> clipAfter;
    const auto left = drawnAt ({ 200.0f, 191.0f }, &clipAfter);
    const auto right = drawnAt ({ 500.0f, 191.0f });

    EXPECT_EQ (clipAfter, juce::Rectangle<int> (0, 0, 948, 226));
    EXPECT_EQ (left.getPixelAt (1, 1), juce::Colours::black);

    // Something is drawn around the foot, and the same, 300 pixels further right.
    const juce::Rectangle<int> around{ 100, 0, 200, 226 };
    const juce::Image empty (juce::Image::ARGB, 948, 226, true, juce::SoftwareImageType());
    {
        juce::Graphics g (empty);
        g.fillAll (juce::Colour (0xff0a2147));
    }
    EXPECT_GT (countDifferentPixels (left, empty, around), 500);

    // (Further from the origin, a float coordinate has a little less room after the point: an
    // edge pixel may come out a few 256ths off, no more.)
    const auto movedBack = right.getClippedImage (around.translated (300, 0));
    EXPECT_EQ (countDifferentPixels (left.getClippedImage (around), movedBack, { 0, 0, 200, 226 }, 3), 0);
}

INSTANTIATE_TEST_SUITE_P (BarrelSteinAndBottle, DrinkDrawing,
                          ::testing::Values (DrinkCase{ 0, 0.0f, 1.0f }, DrinkCase{ 1, 1.0f, 0.94f },
                                             DrinkCase{ 6, 0.5f, 0.62f }));
} // namespace
