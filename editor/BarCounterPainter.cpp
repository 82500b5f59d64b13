#include "editor/BarCounterPainter.h"

#include <cmath>

#include "editor/TavikLookAndFeel.h"
#include "instrument/Drinks.h"
#include "processor/GermanText.h"

namespace editor
{

namespace
{
    using Drink = schluerf::Drinks::Drink;
    constexpr auto& drinks = schluerf::Drinks::drinks;

    constexpr float counterHeight = 38.0f;

    float fractionalPart (float x)
    {
        return x - std::floor (x);
    }

    /** Where the liquid stops, in the drink's own units (foot at 0, rim at -height): at the bottle's
    shoulder and below the glasses' rims. */
    float liquidTopOf (const Drink& drink)
    {
        return drink.shape == schluerf::Drinks::bottle
                   ? -0.7f * drink.height
                   : (drink.shape == schluerf::Drinks::barrel ? -drink.height : -0.8f * drink.height);
    }

    /** The bubbles rising in the liquid: how far from the middle they start (a fraction of the
    width either side) and how big they are. The barrel has none. */
    constexpr float fizzSpread = 0.35f;
    constexpr float fizzRadius = 1.6f;

    /** Everywhere a drink's rising bubbles can be, in its own units. */
    juce::Rectangle<float> fizzColumnOf (const Drink& drink)
    {
        if (drink.shape == schluerf::Drinks::barrel)
            return {};

        return juce::Rectangle<float>::leftTopRightBottom (-fizzSpread * drink.width - fizzRadius,
                                                           liquidTopOf (drink) - fizzRadius,
                                                           fizzSpread * drink.width + fizzRadius, fizzRadius);
    }

    /** Where a drink stands and how it moves: its foot on the counter, rocking, tilting and hopping
    with its level, each drink out of step with its neighbours. The stein stands a little to the
    left so its handle stays inside the slot. */
    struct DrinkPose
    {
        float footX;
        float footY;
        juce::AffineTransform transform; // from the drink's own units (foot at 0, rim at -height)
    };

    DrinkPose poseOf (int index, juce::Point<float> base, float scale, float level, float phase)
    {
        const float i = (float) index;
        const float footX = base.x - (drinks[index].shape == schluerf::Drinks::stein ? 8.0f : 0.0f);
        const float sway = std::sin (7.0f * phase + 1.3f * i) * level * 1.6f;
        const float hop = std::abs (std::sin (2.1f * phase + i));
        const float angle = 0.02f * sway;

        return { footX, base.y,
                 juce::AffineTransform::scale (scale).rotated (angle).translated (
                     footX + sway, base.y - 2.5f * level * hop * scale) };
    }

    /** The outline of a drink's vessel in its own units (foot at 0, rim at -height), by its shape. */
    juce::Path barrelOutline (float W, float H)
    {
        juce::Path body;
        body.startNewSubPath (-0.42f * W, 0.0f);
        body.cubicTo (-0.56f * W, -0.3f * H, -0.56f * W, -0.7f * H, -0.42f * W, -H);
        body.lineTo (0.42f * W, -H);
        body.cubicTo (0.56f * W, -0.7f * H, 0.56f * W, -0.3f * H, 0.42f * W, 0.0f);
        body.closeSubPath();
        return body;
    }

    juce::Path wheatGlassOutline (float W, float H)
    {
        juce::Path body;
        body.startNewSubPath (-0.3f * W, 0.0f);
        body.cubicTo (-0.3f * W, -0.4f * H, -0.56f * W, -0.68f * H, -0.5f * W, -H);
        body.lineTo (0.5f * W, -H);
        body.cubicTo (0.56f * W, -0.68f * H, 0.3f * W, -0.4f * H, 0.3f * W, 0.0f);
        body.closeSubPath();
        return body;
    }

    juce::Path bottleOutline (float W, float H)
    {
        juce::Path outline;
        outline.startNewSubPath (-0.5f * W, 0.0f);
        outline.lineTo (-0.5f * W, -0.58f * H);
        outline.cubicTo (-0.5f * W, -0.72f * H, -0.18f * W, -0.7f * H, -0.18f * W, -0.82f * H);
        outline.lineTo (-0.18f * W, -H);
        outline.lineTo (0.18f * W, -H);
        outline.lineTo (0.18f * W, -0.82f * H);
        outline.cubicTo (0.18f * W, -0.7f * H, 0.5f * W, -0.72f * H, 0.5f * W, -0.58f * H);
        outline.lineTo (0.5f * W, 0.0f);
        outline.closeSubPath();
        return outline.createPathWithRoundedCorners (5.0f);
    }

    /** Stein, pils glass and tumbler: a trapezoid, wide at the top. */
    juce::Path trapezoidOutline (float W, float H, int shape)
    {
        const float footRatio =
            shape == schluerf::Drinks::stein ? 1.0f : (shape == schluerf::Drinks::pilsGlass ? 0.62f : 0.86f);
        juce::Path outline;
        outline.startNewSubPath (-0.5f * W * footRatio, 0.0f);
        outline.lineTo (-0.5f * W, -H);
        outline.lineTo (0.5f * W, -H);
        outline.lineTo (0.5f * W * footRatio, 0.0f);
        outline.closeSubPath();
        return outline.createPathWithRoundedCorners (7.0f);
    }

    juce::Path outlineOf (const Drink& drink)
    {
        switch (drink.shape)
        {
            case schluerf::Drinks::barrel:
                return barrelOutline (drink.width, drink.height);
            case schluerf::Drinks::wheatGlass:
                return wheatGlassOutline (drink.width, drink.height);
            case schluerf::Drinks::bottle:
                return bottleOutline (drink.width, drink.height);
            default:
                return trapezoidOutline (drink.width, drink.height, drink.shape);
        }
    }

    /** One drink being drawn: where it stands and how it moves, how full it is, and the parts of its
    picture, back to front: shadow, handle, what is inside the vessel, outline, foam crown, face,
    burp rings.

    The framework works out a shape's coverage over every row of the area it may paint in. Cut to a
    box around the shapes at hand, a small shape costs the rows it spans rather than every row
    being repainted. The boxes hold their shapes whole, so no pixel changes; the reference picture
    (cutToShapes off) cuts nothing. */
    struct DrinkDrawing
    {
        DrinkDrawing (juce::Graphics& context, int index, juce::Point<float> base, float scale, float level,
                      float phase, int vowelIndex, bool cutToShapesToo)
            : g (context)
            , drink (drinks[index])
            , W (drink.width)
            , H (drink.height)
            , col (drink.colour)
            , shape (drink.shape)
            , s (scale)
            , L (level)
            , P (phase)
            , i ((float) index)
            , v (vowelIndex)
            , cutToShapes (cutToShapesToo)
            , pose (poseOf (index, base, scale, level, phase))
            , body (outlineOf (drink))
            , liquidTop (liquidTopOf (drink))
            // The soft drinks get a thinner head than the beers.
            , foamFactor (index <= 3 ? 1.0f : 0.35f)
            , foamHeight (shape == schluerf::Drinks::bottle ? 0.0f : 0.1f * H * foamFactor)
            // The foam climbs to the rim as the level rises.
            , foamTop (shape == schluerf::Drinks::barrel ? -H
                                                         : (liquidTop - foamHeight) - L * (H + liquidTop - foamHeight))
        {
        }

        /** Cuts to a box around the shapes at hand; false when nothing of the box is being
        repainted: its shapes can be left out. */
        bool cutTo (juce::Rectangle<float> area) const
        {
            return ! cutToShapes || g.reduceClipRegion (area.getSmallestIntegerContainer().expanded (1));
        }

        /** Paints in the drink's own units: the origin is its foot, y grows downwards and the rim is
        at -H. reach is where the shapes lie in those units. */
        template <typename PaintShapes>
        void posed (juce::Rectangle<float> reach, PaintShapes&& paintShapes) const
        {
            juce::Graphics::ScopedSaveState state (g);
            if (! cutTo (reach.transformedBy (pose.transform)))
                return;

            g.addTransform (pose.transform);
            paintShapes();
        }

        /** The shadow on the counter, in component coordinates. */
        void shadow() const
        {
            juce::Graphics::ScopedSaveState state (g);
            const juce::Rectangle<float> area (pose.footX - 0.55f * W * s, pose.footY - 4.0f * s, 1.1f * W * s,
                                               9.0f * s);
            if (cutTo (area))
            {
                g.setColour (juce::Colour (0x4c000000));
                g.fillEllipse (area);
            }
        }

        /** The stein's handle, behind the glass. */
        void handle() const
        {
            juce::Path handlePath;
            handlePath.addRoundedRectangle (0.5f * W - 6.0f, -0.8f * H, 26.0f, 0.58f * H, 12.0f);
            posed (handlePath.getBounds().expanded (4.0f),
                   [&]
                   {
                       g.setColour (juce::Colour (0x8cffffff));
                       g.strokePath (handlePath, juce::PathStrokeType (7.0f));
                       g.setColour (col.darker (0.6f).withAlpha (0.4f));
                       g.strokePath (handlePath, juce::PathStrokeType (2.0f));
                   });
        }

        /** What the vessel holds, cut to it, and the shine on it. */
        void inside() const
        {
            posed (body.getBounds(),
                   [&]
                   {
                       g.reduceClipRegion (body);

                       if (shape == schluerf::Drinks::barrel)
                           wood();
                       else
                           drinkInTheGlass();

                       g.setColour (juce::Colour (0x4cffffff));
                       g.fillRoundedRectangle (-0.38f * W, -0.9f * H, 0.08f * W, 0.6f * H, 3.0f);
                   });
        }

        /** The barrel: wood lit from the left, dark staves, two metal hoops with a glint on top. */
        void wood() const
        {
            g.setGradientFill (juce::ColourGradient (col.brighter (0.25f), -0.3f * W, 0.0f, col.darker (0.45f),
                                                     0.5f * W, 0.0f, false));
            g.fillPath (body);

            g.setColour (col.darker (0.6f).withAlpha (0.55f));
            for (int k = 0; k < 5; ++k)
                g.fillRect (-0.3f * W + 0.15f * W * (float) k, -H, 1.5f, H);

            g.setColour (juce::Colour (0xff5b5f66));
            g.fillRect (-W, -0.84f * H, 2.0f * W, 6.0f);
            g.fillRect (-W, -0.2f * H, 2.0f * W, 6.0f);
            g.setColour (juce::Colour (0x40ffffff));
            g.fillRect (-W, -0.84f * H, 2.0f * W, 1.5f);
            g.fillRect (-W, -0.2f * H, 2.0f * W, 1.5f);
        }

        /** The glasses and bottles: glass, the liquid up to its top, the foam on it and the bubbles
        rising in it. */
        void drinkInTheGlass() const
        {
            g.setColour (juce::Colour (0x1fffffff));
            g.fillPath (body);

            g.setGradientFill (
                juce::ColourGradient (col.brighter (0.2f), 0.0f, liquidTop, col.darker (0.3f), 0.0f, 0.0f, false));
            g.fillRect (-W, liquidTop, 2.0f * W, -liquidTop);

            g.setColour (juce::Colour (0xfffff8ea));
            g.fillRect (-W, foamTop, 2.0f * W, liquidTop - foamTop + 2.0f);

            // Seven bubbles rising from the foot at fixed places, fading as they climb; a full drink
            // fizzes four times as fast as a quiet one.
            const float speed = 0.25f + 0.75f * L;
            for (int k = 0; k < 7; ++k)
            {
                const float t = fractionalPart (0.05f * P * speed + (float) k / 7.0f + 0.13f * i);
                const float bx =
                    (fractionalPart (0.21f * i + 0.37f * (float) k) * (2.0f * fizzSpread) - fizzSpread) * W;
                g.setColour (juce::Colours::white.withAlpha ((1.0f - t) * 0.35f));
                g.fillEllipse (bx - fizzRadius, t * liquidTop - fizzRadius, 2.0f * fizzRadius, 2.0f * fizzRadius);
            }
        }

        /** The glass's edge (the barrel has none). */
        void outline() const
        {
            posed (body.getBounds().expanded (2.0f),
                   [&]
                   {
                       g.setColour (juce::Colours::white.withAlpha (0.7f));
                       g.strokePath (body, juce::PathStrokeType (2.0f));
                   });
        }

        /** A row of breathing blobs on the foam that heap up above the rim with the level. */
        void foamCrown() const
        {
            const float lift = 4.0f * std::sin (1.7f * P + i) + 6.0f;
            const int blobs = shape == schluerf::Drinks::bottle ? 3 : 6;
            const float halfOpening = shape == schluerf::Drinks::bottle ? 0.18f * W : 0.5f * W;
            const float baseRadius = shape == schluerf::Drinks::bottle ? 5.0f : 5.0f * foamFactor + 4.0f;

            juce::Rectangle<float> blob[6];
            juce::Rectangle<float> crown;
            for (int j = 0; j < blobs; ++j)
            {
                const float r = baseRadius + 2.0f * std::sin (2.1f * (float) j + 0.8f * P * L);
                const float x = ((float) j + 0.5f) * 2.0f * halfOpening / (float) blobs - halfOpening;
                const float top = foamTop - 0.6f * r - lift * L - (j % 2 == 0 ? 2.0f : 0.0f);
                blob[j] = { x - r, top, 2.0f * r, 1.6f * r };
                crown = crown.getUnion (blob[j]);
            }

            posed (crown,
                   [&]
                   {
                       g.setColour (juce::Colour (0xfffff8ea));
                       for (int j = 0; j < blobs; ++j)
                           g.fillEllipse (blob[j]);
                   });
        }

        /** Where the face sits, in the drink's own units. */
        float faceY() const { return shape == schluerf::Drinks::bottle ? -0.32f * H : -0.48f * H; }
        float eyeY() const { return faceY() - 9.0f; }
        float eyeX() const { return 0.17f * W; }

        static constexpr juce::uint32 darkInk = 0xff2a160b;

        /** Dark ink on light drinks and wood, cream ink on dark ones. */
        juce::Colour ink() const
        {
            const float brightness = std::sqrt (0.241f * col.getFloatRed() * col.getFloatRed() +
                                                0.691f * col.getFloatGreen() * col.getFloatGreen() +
                                                0.068f * col.getFloatBlue() * col.getFloatBlue());
            return (shape == schluerf::Drinks::barrel || brightness > 0.35f) ? juce::Colour (darkInk)
                                                                             : juce::Colour (0xfffff3d6);
        }

        /** Cheeks, and the face of a drink burping or a calm one. */
        void face() const
        {
            // Cheeks, eyes and mouth (or smile) all lie within this box.
            const float reach = juce::jmax (eyeX() + 12.0f, 10.0f);
            const auto faceArea =
                juce::Rectangle<float>::leftTopRightBottom (-reach, faceY() - 16.0f, reach, faceY() + 16.0f);
            posed (faceArea,
                   [&]
                   {
                       g.setColour (juce::Colour (0xffff8f8f).withAlpha (0.35f + 0.45f * L));
                       g.fillEllipse (-eyeX() - 11.0f, faceY() - 3.0f, 9.0f, 5.5f);
                       g.fillEllipse (eyeX() + 2.0f, faceY() - 3.0f, 9.0f, 5.5f);

                       if (L > 0.35f)
                           burpingFace();
                       else
                           calmFace();
                   });
        }

        /** Squeezed chevron eyes and a mouth shaped like the vowel, opening with the level and
        chattering with the clock. */
        void burpingFace() const
        {
            static constexpr float mouthSize[5][2] = {
                { 7.0f, 9.0f }, { 9.0f, 12.0f }, { 10.0f, 10.0f }, { 13.0f, 15.0f }, { 16.0f, 9.0f }
            };

            const float x = eyeX();
            const float y = eyeY();
            juce::Path eyes;
            eyes.startNewSubPath (-x - 4.0f, y - 4.0f);
            eyes.lineTo (-x + 3.0f, y);
            eyes.lineTo (-x - 4.0f, y + 4.0f);
            eyes.startNewSubPath (x + 4.0f, y - 4.0f);
            eyes.lineTo (x - 3.0f, y);
            eyes.lineTo (x + 4.0f, y + 4.0f);
            g.setColour (ink());
            g.strokePath (eyes,
                          juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

            const float m = 0.85f + 0.15f * std::sin (3.1f * P + i);
            const float mw = mouthSize[v][0] * m;
            const float mh = mouthSize[v][1] * L * m;
            const float mouthY = faceY() + 4.0f;
            g.setColour (juce::Colour (0xff3a0d12));
            g.fillEllipse (-mw / 2.0f, mouthY - 0.3f * mh, mw, mh);
            g.setColour (juce::Colour (0xffe0606a));
            g.fillEllipse (-0.3f * mw, mouthY + 0.35f * mh, 0.6f * mw, 0.35f * mh);
        }

        /** Open eyes glancing to the right and a smile. */
        void calmFace() const
        {
            for (const float x : { -eyeX(), eyeX() })
            {
                g.setColour (juce::Colours::white);
                g.fillEllipse (x - 5.0f, eyeY() - 5.0f, 10.0f, 10.0f);
                g.setColour (juce::Colour (darkInk));
                g.fillEllipse (x - 1.0f, eyeY() - 3.0f, 5.0f, 5.5f);
            }

            juce::Path smile;
            smile.addCentredArc (0.0f, faceY() + 2.0f, 7.0f, 5.0f, 0.0f, 0.6f * juce::MathConstants<float>::pi,
                                 1.4f * juce::MathConstants<float>::pi, true);
            g.setColour (ink());
            g.strokePath (smile,
                          juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        /** Rings of burp vapour rising from above the rim, widening, fading and weaving left and
        right. */
        void burpRings() const
        {
            for (int k = 0; k < 6; ++k)
            {
                const float t = fractionalPart (0.07f * P * (1.0f + 0.08f * i) + (float) k / 6.0f);
                const float cx = 10.0f * std::sin (0.6f * P + 1.9f * (float) k) + (k % 2 == 0 ? -6.0f : 6.0f);
                const float cy = -H - 14.0f - 46.0f * t;
                const float r = 3.0f + 7.0f * t;
                const juce::Rectangle<float> ring (cx - r, cy - r, 2.0f * r, 2.0f * r);
                posed (ring.expanded (1.0f),
                       [&]
                       {
                           g.setColour (juce::Colours::white.withAlpha ((1.0f - t) * L * 0.7f));
                           g.drawEllipse (ring, 1.6f);
                       });
            }
        }

        juce::Graphics& g;
        const Drink& drink;
        const float W;
        const float H;
        const juce::Colour col;
        const int shape;
        const float s;
        const float L;
        const float P;
        const float i;
        const int v;
        const bool cutToShapes;
        const DrinkPose pose;
        const juce::Path body;
        const float liquidTop;
        const float foamFactor;
        const float foamHeight;
        const float foamTop;
    };
} // namespace

BarCounterPainter::BarCounterPainter (juce::Rectangle<int> counterBounds, const BarCounterModel& modelToPaint,
                                      const BurpTexts& textsToShow)
    : model (modelToPaint)
    , texts (textsToShow)
    , localBounds (counterBounds)
    , bounds (counterBounds.toFloat())
    , counterTop (bounds.getHeight() - counterHeight)
    , slotWidth (bounds.getWidth() / (float) BarCounterModel::numGroups)
{
}

float BarCounterPainter::slotX (int index) const
{
    return (float) index * slotWidth;
}

float BarCounterPainter::centreX (int index) const
{
    return slotX (index) + 0.5f * slotWidth;
}

float BarCounterPainter::drinkScale (int index) const
{
    return 1.0f - 0.38f * (float) index / 6.0f;
}

juce::Point<float> BarCounterPainter::foot (int index) const
{
    return { centreX (index), counterTop + 3.0f };
}

juce::Rectangle<float> BarCounterPainter::bubble (int index) const
{
    const float top = juce::jmax (6.0f, counterTop - drinks[index].height * drinkScale (index) - 40.0f - 30.0f);
    return { slotX (index) + 7.0f, top, slotWidth - 14.0f, 40.0f };
}

void BarCounterPainter::paintScene (juce::Graphics& g, bool withLabels) const
{
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    // The dark panel the scene sits in.
    g.setColour (juce::Colour (0x8c061430));
    g.fillRoundedRectangle (bounds, 12.0f);

    // The wooden counter, rounded only at the bottom so it sits flush in the panel.
    juce::Path counter;
    counter.addRoundedRectangle (0.0f, counterTop, w, counterHeight, 12.0f, 12.0f, false, false, true, true);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff7a4523), 0.0f, counterTop, juce::Colour (0xff3e2010), 0.0f, h, false));
    g.fillPath (counter);

    {
        // Grain lines and plank joints, cut to the counter.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (counter);

        g.setColour (juce::Colour (0x2e000000));
        for (float y = counterTop + 12.0f; y < h; y += 12.0f)
            g.fillRect (0.0f, y, w, 1.0f);

        g.setColour (juce::Colour (0x22ffd9a0));
        for (float x = 70.0f; x < w; x += 143.0f)
            g.fillRect (x, counterTop, 1.0f, counterHeight);
    }

    g.setColour (juce::Colour (0xd9ffcf3f));
    g.fillRect (0.0f, counterTop, w, 2.0f);

    g.setColour (juce::Colour (0xff1d3b66));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 12.0f, 1.0f);

    if (withLabels)
        for (int i = 0; i < BarCounterModel::numGroups; ++i)
            paintLabels (g, i);
}

void BarCounterPainter::paintLabels (juce::Graphics& g, int index) const
{
    const float x = slotX (index);

    g.setFont (tavik::font (12.5f, 1));
    g.setColour (juce::Colours::white);
    g.drawText (processor::GermanText::of (drinks[index].name),
                juce::Rectangle<float> (x, counterTop + 9.0f, slotWidth, 15.0f), juce::Justification::centred, true);

    g.setFont (tavik::font (10.5f, 0));
    g.setColour (juce::Colour (0xd9ffe3c4));
    g.drawText (BurpTexts::rangeLabel (index), juce::Rectangle<float> (x, counterTop + 22.0f, slotWidth, 15.0f),
                juce::Justification::centred, true);
}

void BarCounterPainter::paintBubble (juce::Graphics& g, int index, bool cutToShapes) const
{
    if (! model.showsBubble (index))
        return;

    const float level = model.getLevel (index);

    // The speech bubble, with a tail pointing down and a little to the left.
    const auto area = bubble (index);
    const float bubbleX = area.getX();
    const float bubbleY = area.getY();
    const float bubbleWidth = area.getWidth();
    const float tailX = centreX (index);

    // The bubble, its tail and its words lie within the bubble's area.
    juce::Graphics::ScopedSaveState state (g);
    if (cutToShapes && ! g.reduceClipRegion (area.withHeight (50.0f).getSmallestIntegerContainer().expanded (1)))
        return;

    juce::Path outline;
    outline.addRoundedRectangle (bubbleX, bubbleY, bubbleWidth, 40.0f, 9.0f, 9.0f, true, true, true, true);
    outline.addTriangle (tailX - 10.0f, bubbleY + 39.0f, tailX + 6.0f, bubbleY + 39.0f, tailX - 4.0f, bubbleY + 50.0f);
    g.setColour (juce::Colours::white.withAlpha (level));
    g.fillPath (outline);

    const auto text = texts.bubbleFor (model.getNote (index));

    g.setColour (juce::Colour (0xff0a2147).withAlpha (level));
    g.setFont (tavik::font (14.0f, 1));
    g.drawFittedText (text.word,
                      juce::Rectangle<int> (juce::roundToInt (bubbleX), juce::roundToInt (bubbleY + 2.0f),
                                            juce::roundToInt (bubbleWidth), 22),
                      juce::Justification::centred, 1, 0.8f);

    g.setColour (juce::Colour (0xff12386e).withAlpha (level));
    g.setFont (tavik::font (11.5f, 0));
    g.drawText (text.noteLine, juce::Rectangle<float> (bubbleX, bubbleY + 20.0f, bubbleWidth, 18.0f),
                juce::Justification::centred, true);
}

juce::RectangleList<int> BarCounterPainter::insideOfBubble (int index) const
{
    // The bubble's corners are rounded by 9: kept 2 in from its sides and 10 from its rounded
    // ends, and 10 in from its sides near the ends, every pixel is wholly inside.
    const auto area = bubble (index);
    const auto inside = [] (juce::Rectangle<float> r)
    {
        const auto x = (int) std::ceil (r.getX());
        const auto y = (int) std::ceil (r.getY());
        return juce::Rectangle<int>::leftTopRightBottom (x, y, (int) std::floor (r.getRight()),
                                                         (int) std::floor (r.getBottom()));
    };

    juce::RectangleList<int> list;
    list.add (inside (area.reduced (2.0f, 10.0f)));
    list.add (inside (area.reduced (10.0f, 2.0f)));
    return list;
}

juce::Rectangle<int> BarCounterPainter::areaOfDrink (int index) const
{
    const auto& drink = drinks[index];
    const float level = model.getLevel (index);
    const float scale = drinkScale (index);
    const auto pose = poseOf (index, foot (index), scale, level, model.getPhase());
    const float w = drink.width;
    const float h = drink.height;

    // In the drink's own units, generously: the barrel's bulge, the foam blobs over the rim, the
    // stein's handle, the rising burp rings while it burps.
    const float top = schluerf::Drinks::burps (level) ? -h - 76.0f : -h - 24.0f;
    const auto drinkBox = juce::Rectangle<float>::leftTopRightBottom (-0.6f * w - 16.0f, top, 0.5f * w + 36.0f, 4.0f)
                              .transformedBy (pose.transform);
    const auto shadow = juce::Rectangle<float> (pose.footX - 0.55f * w * scale, pose.footY - 4.0f * scale,
                                                1.1f * w * scale, 9.0f * scale);

    auto area = drinkBox.getUnion (shadow);

    if (model.showsBubble (index))
        area = area.getUnion (bubble (index).withHeight (50.0f));

    // Antialiased edges reach a pixel beyond.
    return area.expanded (2.0f).getSmallestIntegerContainer().getIntersection (localBounds);
}

juce::Rectangle<int> BarCounterPainter::areaOfFizz (int index) const
{
    const auto column = fizzColumnOf (drinks[index]);

    if (column.isEmpty())
        return {};

    // The area reaches on to the right of the drink's whole area: where the framework cuts a shape
    // at the right side of what it repaints, the shape's last pixel comes out a 256th short, which
    // the liquid and the glass crossing the column would show. At the left, top and bottom its
    // cut is exact.
    const auto pose = poseOf (index, foot (index), drinkScale (index), model.getLevel (index), model.getPhase());
    return column.transformedBy (pose.transform)
        .expanded (2.0f)
        .getSmallestIntegerContainer()
        .withRight (areaOfDrink (index).getRight())
        .getIntersection (localBounds);
}

void BarCounterPainter::drawDrink (juce::Graphics& g, juce::Point<float> base, float scale, int index, float level,
                                   bool cutToShapes) const
{
    const DrinkDrawing drawing (g, index, base, scale, level, model.getPhase(), texts.vowelIndex(), cutToShapes);

    drawing.shadow();

    if (drawing.shape == schluerf::Drinks::stein)
        drawing.handle();

    drawing.inside();

    if (drawing.shape != schluerf::Drinks::barrel)
        drawing.outline();

    // A bottle only gets a foam crown, on its neck, while it is in use.
    if (drawing.shape != schluerf::Drinks::bottle || level >= schluerf::Drinks::burpingLevel)
        drawing.foamCrown();

    drawing.face();

    if (schluerf::Drinks::burps (level))
        drawing.burpRings();
}
} // namespace editor
