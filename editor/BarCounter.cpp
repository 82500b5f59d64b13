#include "editor/BarCounter.h"

#include "editor/BarCounterPainter.h"

namespace editor
{

BarCounter::BarCounter (juce::MidiKeyboardState& keyboardStateToWatch, std::atomic<float>* typeParamToRead,
                        std::atomic<float>* vowelParamToRead)
    : model (keyboardStateToWatch)
    , texts (typeParamToRead, vowelParamToRead)
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (30);
}

BarCounter::~BarCounter() = default;

void BarCounter::update (float)
{
    model.update();
}

bool BarCounter::tick()
{
    const bool wantsRepaint = model.advance();
    areasLastRepainted.clear();

    if (wantsRepaint)
    {
        if (coversWhatLiesBehind())
        {
            const BarCounterPainter painter (getLocalBounds(), model, texts);

            // Over the cached scene only the drinks move (those at rest too: their bubbles rise
            // with the clock). Each drink's area as it was and as it is now covers what changed
            // there; the gaps between the drinks and the panel above the small ones stay as they
            // are. (Each shape is painted cut to a box around it, so the framework does not cut
            // it to every one of these areas.)
            for (int i = 0; i < numGroups; ++i)
            {
                // A drink at rest now and at the last frame stands where it stood and pulls the
                // same face: only the bubbles in it rise.
                const bool quiet = model.getLevel (i) == 0.0f;
                const auto now = painter.areaOfDrink (i);
                juce::RectangleList<int> changed (quiet && quietWhenPainted[i] ? painter.areaOfFizz (i)
                                                                               : drinkAreas[i].getUnion (now));
                drinkAreas[i] = now;
                quietWhenPainted[i] = quiet;

                // A speech bubble that stays as it was, and opaque, hides the vapour rings rising
                // behind it: its inside keeps its pixels. (Its colours take their opacity from the
                // level, so a level still creeping towards full paints the same once that rounds
                // to full.)
                PaintedBubble bubble;
                if (model.showsBubble (i))
                    bubble = { juce::Colours::white.withAlpha (model.getLevel (i)).getAlpha(),
                               texts.bubbleFor (model.getNote (i)) };

                if (bubble.alpha == 255 && bubble.alpha == paintedBubbles[i].alpha &&
                    bubble.text == paintedBubbles[i].text)
                    changed.subtract (painter.insideOfBubble (i));

                paintedBubbles[i] = bubble;
                areasLastRepainted.add (changed);
            }
        }
        else
        {
            areasLastRepainted.add (getLocalBounds());
        }

        for (const auto& area : areasLastRepainted)
            repaint (area);
    }

    return wantsRepaint;
}

void BarCounter::setPhase (float newPhase)
{
    model.setPhase (newPhase);
    resized();
}

void BarCounter::resized()
{
    for (int i = 0; i < numGroups; ++i)
        forgetPaintedGroup (i);
}

void BarCounter::setGroupState (int group, float level, int note)
{
    model.setGroupState (group, level, note);
    forgetPaintedGroup (group);
}

void BarCounter::forgetPaintedGroup (int group)
{
    drinkAreas[group] = BarCounterPainter (getLocalBounds(), model, texts).areaOfDrink (group);
    quietWhenPainted[group] = false;
    paintedBubbles[group] = {};
}

void BarCounter::timerCallback()
{
    if (onTimerTick != nullptr)
        onTimerTick();

    tick();
}

juce::String BarCounter::burpWordText (schluerf::Type type, int note, int vowelIndex)
{
    return BurpTexts::burpWord (type, note, vowelIndex);
}

juce::String BarCounter::noteLineText (int note)
{
    return BurpTexts::noteLine (note);
}

juce::String BarCounter::rangeLabelText (int group)
{
    return BurpTexts::rangeLabel (group);
}

void BarCounter::setBackdrop (std::function<void (juce::Graphics&)> paintWhatLiesBehind)
{
    paintBehind = std::move (paintWhatLiesBehind);
    backdrop.invalidate();
    setOpaque (coversWhatLiesBehind());
    repaint();
}

void BarCounter::setPictureCaching (bool shouldCache)
{
    backdrop.setEnabled (shouldCache);
    setOpaque (coversWhatLiesBehind());
    repaint();
}

void BarCounter::drawDrink (juce::Graphics& g, juce::Point<float> base, float scale, int index, float level) const
{
    // Over the cached scene every shape is cut to a box around it, which paints the same pixels
    // with less of the framework's work.
    const bool cutToShapes = coversWhatLiesBehind() && backdrop.copiesInto (g);
    BarCounterPainter (getLocalBounds(), model, texts).drawDrink (g, base, scale, index, level, cutToShapes);
}

void BarCounter::paint (juce::Graphics& g)
{
    const BarCounterPainter painter (getLocalBounds(), model, texts);

    if (coversWhatLiesBehind() && backdrop.copiesInto (g))
    {
        // What lies behind and the still scene as one picture. The labels go into it, under the
        // drinks: no drink, bubble or burp ring ever reaches down to them.
        backdrop.draw (g, getLocalBounds(),
                       [this, &painter] (juce::Graphics& picture)
                       {
                           paintBehind (picture);
                           painter.paintScene (picture, true);
                       });

        for (int i = 0; i < numGroups; ++i)
        {
            drawDrink (g, painter.foot (i), painter.drinkScale (i), i, model.getLevel (i));
            painter.paintBubble (g, i, true);
        }

        return;
    }

    if (coversWhatLiesBehind())
        paintBehind (g);

    painter.paintScene (g, false);

    for (int i = 0; i < numGroups; ++i)
    {
        drawDrink (g, painter.foot (i), painter.drinkScale (i), i, model.getLevel (i));
        painter.paintLabels (g, i);
        painter.paintBubble (g, i, false);
    }
}
} // namespace editor
