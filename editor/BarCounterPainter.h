#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BarCounterModel.h"
#include "editor/BurpTexts.h"

namespace editor
{

/** How the bar counter looks, at a size: the dark panel with the wooden counter and each drink's
    name and range under it, and the seven drinks (a barrel, a stein, glasses and bottles, the
    heavy beers for the low notes), each as full, rocking and pulling the face its level gives,
    with rising bubbles, a foam crown, burp rings and a speech bubble saying what the texts say.

    Besides painting, it knows where each drink's picture may reach, so that the counter repaints
    no more than that. It is made for one paint or one beat of the timer; painting changes
    nothing. */
class BarCounterPainter
{
public:
    BarCounterPainter (juce::Rectangle<int> counterBounds, const BarCounterModel& modelToPaint,
                       const BurpTexts& textsToShow);

    /** The panel, the wooden counter and, with withLabels, the drinks' names and ranges. */
    void paintScene (juce::Graphics&, bool withLabels) const;

    /** A drink's name and the range of its octave, on the counter under it. */
    void paintLabels (juce::Graphics&, int index) const;

    /** Drink `index` standing with its foot at `base`, scaled by `scale`, as full and lively as
        `level` (0..1) makes it, moving with the counter's clock: its shadow, vessel, foam, face
        and, while it burps, its burp rings. With cutToShapes, every shape is painted within a box
        around it (and left out where nothing of that box is being repainted): the same pixels for
        less of the framework's work. Without, the drink is painted as plainly as it reads. */
    void drawDrink (juce::Graphics&, juce::Point<float> base, float scale, int index, float level,
                    bool cutToShapes) const;

    /** A drink's speech bubble while it shows one, with cutToShapes as above. */
    void paintBubble (juce::Graphics&, int index, bool cutToShapes) const;

    /** Everything a drink's picture may cover in its present state: the drink with its shadow, foam
        and burp rings, and its speech bubble. */
    juce::Rectangle<int> areaOfDrink (int index) const;

    /** Where a drink's rising bubbles can be (empty for the barrel, which has none). */
    juce::Rectangle<int> areaOfFizz (int index) const;

    /** The inside of a drink's speech bubble, clear of its rounded corners and antialiased edge. */
    juce::RectangleList<int> insideOfBubble (int index) const;

    /** Where a drink stands on the counter (the middle of its slot, its foot just below the
        counter's top edge) and how much smaller than the barrel it is drawn. */
    juce::Point<float> foot (int index) const;
    float drinkScale (int index) const;

private:
    /** Where the counter's parts lie. */
    float slotX (int index) const;
    float centreX (int index) const;

    /** The speech bubble: 70 pixels above the drink's rim, but never off the top of the panel. */
    juce::Rectangle<float> bubble (int index) const;

    const BarCounterModel& model;
    const BurpTexts& texts;
    juce::Rectangle<int> localBounds;
    juce::Rectangle<float> bounds;
    float counterTop;
    float slotWidth;
};
} // namespace editor
