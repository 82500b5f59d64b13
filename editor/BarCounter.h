#pragma once

#include <array>
#include <atomic>
#include <functional>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BarCounterModel.h"
#include "editor/BurpTexts.h"
#include "editor/PictureCache.h"
#include "engine/BurpType.h"
#include "tuning/Tuning.h"

namespace editor
{

/** The animated bar counter in the middle of the editor: seven drinks, one per octave from
    note 24 (C1) to note 107 (B7). While a note of a drink's octave is held the drink fills up,
    wobbles, pulls a face and burps a speech bubble with a burp word and the note played.

    The state (levels, last notes, animation clock: BarCounterModel) moves only on the 30 Hz timer
    tick; painting (BarCounterPainter) is a pure function of that state and of what the bubbles
    say (BurpTexts: the two parameter values and the tuning the bubbles name the frequencies in).

    Given what lies behind it (setBackdrop), the counter covers its whole area: it keeps that and
    its own still scene (the panel, the wooden counter, the labels) as one cached picture, paints
    only the drinks and their bubbles over it, and on each tick asks to repaint only the areas of
    the drinks that move. */
class BarCounter
    : public juce::Component
    , private juce::Timer
{
public:
    static constexpr int numGroups = BarCounterModel::numGroups;

    BarCounter (juce::MidiKeyboardState& keyboardState, std::atomic<float>* typeParam, std::atomic<float>* vowelParam);
    ~BarCounter() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Draws drink `index` (0..6) standing with its foot at `base`, scaled by `scale`, filled,
        rocking and pulling the face `level` (0..1) gives it, with the counter's clock and vowel.
        Leaves the context's state as it found it. */
    void drawDrink (juce::Graphics& g, juce::Point<float> base, float scale, int index, float level) const;

    /** One smoothing step of all seven groups towards their held/released targets. The argument
        is ignored; every call makes the same step. */
    void update (float);

    /** Exactly what the timer runs 30 times a second: a smoothing step, the clock advance and
        the repaint decision. Returns true when it asked for a repaint. */
    bool tick();

    /** Smoothed activity of group (0..6), 0..1. */
    float getLevel (int group) const { return model.getLevel (group); }

    /** Last note held in group (0..6), or -1 if the group has not seen a note yet. */
    int getNote (int group) const { return model.getNote (group); }

    /** The animation clock. */
    float getPhase() const { return model.getPhase(); }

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
    void setTuning (const schluerf::Tuning& newTuning) { texts.setTuning (newTuning); }
    const schluerf::Tuning& getTuning() const noexcept { return texts.getTuning(); }

    /** How far each key's note is bent now, in semitones: a bubble names where a bent note
        really sounds. A bubble on show follows with the next tick. */
    void setKeyBends (const std::array<float, 128>& semitones) { texts.setKeyBends (semitones); }

    /** Called on every beat of the counter's 30 Hz timer, on the message thread, before the
        counter moves: the window hangs on it what it watches at the same pace. tick() alone does
        not call it. */
    std::function<void()> onTimerTick;

    /** The areas the last tick asked to repaint (empty when it asked for none). */
    const juce::RectangleList<int>& getAreasLastRepainted() const noexcept { return areasLastRepainted; }

    /** The texts the counter shows, made by the same functions its painting uses (BurpTexts). */
    static juce::String burpWordText (schluerf::Type type, int note, int vowelIndex);
    /** The note line of a speech bubble in equal temperament, e.g. "A3 · 220 Hz". */
    static juce::String noteLineText (int note);
    /** The note line a speech bubble shows for a key with the counter's tuning and the key's bend:
        the frequency the key sounds at, or the key's name alone when the tuning leaves it silent. */
    juce::String noteLineFor (int note) const { return texts.noteLineFor (note); }
    /** The range label under a drink, e.g. "C1 – B1" for group 0. */
    static juce::String rangeLabelText (int group);

private:
    void timerCallback() override;

    /** Forgets how a group was last painted, so the next tick repaints all of its area. */
    void forgetPaintedGroup (int group);

    /** Whether the counter paints what lies behind it, caches its still scene and repaints only
        what moves. */
    bool coversWhatLiesBehind() const noexcept { return paintBehind != nullptr && backdrop.isEnabled(); }

    BarCounterModel model;
    BurpTexts texts;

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
        BurpTexts::SpeechBubble text;
    };
    PaintedBubble paintedBubbles[numGroups];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarCounter)
};
} // namespace editor
