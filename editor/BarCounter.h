#pragma once

#include <array>
#include <atomic>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PictureCache.h"
#include "engine/BurpType.h"
#include "tuning/Tuning.h"

/** The animated bar counter in the middle of the editor: seven drinks, one per octave from
    note 24 (C1) to note 107 (B7). While a note of a drink's octave is held the drink fills up,
    wobbles, pulls a face and burps a speech bubble with a burp word and the note played.

    The state (levels, last notes, animation clock) moves only on the 30 Hz timer tick; painting
    is a pure function of that state, the two parameter values and the tuning the bubbles name
    the frequencies in.

    Given what lies behind it (setBackdrop), the counter covers its whole area: it keeps that and
    its own still scene (the panel, the wooden counter, the labels) as one cached picture, paints
    only the drinks and their bubbles over it, and on each tick asks to repaint only the areas of
    the drinks that move. */
class BarCounter
    : public juce::Component
    , private juce::Timer
{
public:
    static constexpr int numGroups = 7;

    BarCounter (juce::MidiKeyboardState& keyboardState, std::atomic<float>* typeParam, std::atomic<float>* vowelParam);
    ~BarCounter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One smoothing step of all seven groups towards their held/released targets. The argument
        is ignored; every call makes the same step. */
    void update (float);

    /** Exactly what the timer runs 30 times a second: a smoothing step, the clock advance and
        the repaint decision. Returns true when it asked for a repaint. */
    bool tick();

    /** Smoothed activity of group (0..6), 0..1. */
    float getLevel (int group) const { return levels[group]; }

    /** Last note held in group (0..6), or -1 if the group has not seen a note yet. */
    int getNote (int group) const { return notes[group]; }

    /** The animation clock. */
    float getPhase() const { return phase; }

    /** For tests and the screenshot tool: poses a group with a level and a last note, or sets
        the clock, without going through the keyboard. */
    void setGroupState (int group, float level, int note);
    void setPhase (float newPhase);

    /** What lies behind the counter, painted in the counter's coordinates. With it the counter is
        opaque: the framework does not paint what lies beneath. */
    void setBackdrop (std::function<void (juce::Graphics&)> paintWhatLiesBehind);

    /** Off, the counter paints everything on every frame and asks to repaint its whole area, as
        before it cached anything: to compare the two and to measure what caching saves. */
    void setPictureCaching (bool shouldCache);

    /** The tuning the bubbles name the keys' frequencies in; equal temperament until told
        otherwise. A bubble on show follows a new tuning with the next tick, as every tick
        repaints the drinks that burp. */
    void setTuning (const schluerf::Tuning& newTuning);
    const schluerf::Tuning& getTuning() const noexcept { return tuning; }

    /** How far each key's note is bent now, in semitones: a bubble names where a bent note
        really sounds. A bubble on show follows with the next tick. */
    void setKeyBends (const std::array<float, 128>& semitones);

    /** Called on every beat of the counter's 30 Hz timer, on the message thread, before the
        counter moves: the window hangs on it what it watches at the same pace. tick() alone does
        not call it. */
    std::function<void()> onTimerTick;

    /** The areas the last tick asked to repaint (empty when it asked for none). */
    const juce::RectangleList<int>& getAreasLastRepainted() const noexcept { return areasLastRepainted; }

    /** The texts the counter shows, made by the same functions its painting uses. */
    static juce::String burpWordText (schluerf::Type type, int note, int vowelIndex);
    /** The note line of a speech bubble in equal temperament, e.g. "A3 · 220 Hz". */
    static juce::String noteLineText (int note);
    /** The note line a speech bubble shows for a key with the counter's tuning and the key's bend:
        the frequency the key sounds at, or the key's name alone when the tuning leaves it silent. */
    juce::String noteLineFor (int note) const;
    /** The range label under a drink, e.g. "C1 – B1" for group 0. */
    static juce::String rangeLabelText (int group);

private:
    void timerCallback() override;

    /** The panel, the wooden counter and, with withLabels, the drinks' names and ranges. */
    void paintScene (juce::Graphics&, bool withLabels) const;
    void paintLabels (juce::Graphics&, int index) const;
    /** A drink and, while it burps, its speech bubble, each of its shapes cut to where it lies. */
    void paintDrink (juce::Graphics&, int index) const;
    /** With cutToShapes, every shape is painted within a box around it: the same pixels for less
        of the framework's work. Without, the drink is painted as plainly as it reads. */
    void paintBubble (juce::Graphics&, int index, bool cutToShapes) const;
    void drawDrink (juce::Graphics&, juce::Point<float> base, float scale, int index, float level,
                    bool cutToShapes) const;

    /** Everything a drink's picture may cover in its present state: the drink with its shadow, foam
        and burp rings, and its speech bubble. */
    juce::Rectangle<int> areaOfDrink (int index) const;
    /** Where a drink's rising bubbles can be (empty for the barrel, which has none). */
    juce::Rectangle<int> areaOfFizz (int index) const;

    /** What a drink's speech bubble says: the burp word and the note line. */
    struct BubbleText
    {
        juce::String word;
        juce::String noteLine;

        bool operator== (const BubbleText& other) const { return word == other.word && noteLine == other.noteLine; }
    };
    BubbleText bubbleTextOf (int index) const;

    /** The inside of a drink's speech bubble, clear of its rounded corners and antialiased edge. */
    juce::RectangleList<int> insideOfBubble (int index) const;

    /** Whether the counter paints what lies behind it, caches its still scene and repaints only
        what moves. */
    bool coversWhatLiesBehind() const noexcept { return paintBehind != nullptr && backdrop.isEnabled(); }

    std::function<void (juce::Graphics&)> paintBehind;
    PictureCache backdrop;
    juce::RectangleList<int> areasLastRepainted;
    juce::Rectangle<int> drinkAreas[numGroups];
    bool quietWhenPainted[numGroups] = {};

    /** A drink's speech bubble as it was last painted: how opaque and what it said (opacity 0 and
        no words when none was shown). */
    struct PaintedBubble
    {
        juce::uint8 alpha = 0;
        BubbleText text;
    };
    PaintedBubble paintedBubbles[numGroups];

    juce::MidiKeyboardState& keyboardState;
    std::atomic<float>* typeParam;
    std::atomic<float>* vowelParam;
    float levels[numGroups] = {};
    int notes[numGroups] = { -1, -1, -1, -1, -1, -1, -1 };
    float phase = 0.0f;
    bool wasActive = true;

    schluerf::Tuning tuning;
    bool equalTempered = true; // tuning.isEqualTemperament(), kept so painting need not ask
    std::array<float, 128> keyBends{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarCounter)
};
