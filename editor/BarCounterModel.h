#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "instrument/Drinks.h"

namespace editor
{

/** What the bar counter shows, as its 30 Hz timer moves it: for each of the seven drinks, one per
    octave from note 24 (C1) to note 107 (B7), how full it is (its level, 0..1) and the last note
    of its octave that was held, and the animation clock all drinks move with.

    Each beat the level of a drink with a held note closes 30 % of its gap to full, and that of a
    drink without one falls by 30 % until it snaps to 0; the clock goes on by 0.45. Nothing changes
    between beats: the painting is a function of this state. */
class BarCounterModel
{
public:
    static constexpr int numGroups = schluerf::Drinks::numGroups;
    static constexpr int notesPerGroup = schluerf::Drinks::notesPerGroup;

    /** The first and the last note of a group's octave. */
    static constexpr int firstNoteOf (int group) { return schluerf::Drinks::firstNoteOf (group); }
    static constexpr int lastNoteOf (int group) { return schluerf::Drinks::lastNoteOf (group); }

    /** A model of the notes held on this keyboard, on any channel. */
    explicit BarCounterModel (const juce::MidiKeyboardState& keyboardToWatch);

    /** One smoothing step of all seven groups towards their held/released targets. */
    void update();

    /** One beat of the timer: a smoothing step and the clock's advance. Returns whether the
        picture changes: while something moves, and once more when it stopped, for the quiet
        picture. */
    bool advance();

    /** Smoothed activity of group (0..6), 0..1. */
    float getLevel (int group) const { return levels[group]; }

    /** Last note held in group (0..6), or -1 if the group has not seen a note yet. */
    int getNote (int group) const { return notes[group]; }

    /** The animation clock. */
    float getPhase() const { return phase; }

    /** A drink shows its speech bubble while it burps, once it knows a note to name. */
    bool showsBubble (int group) const { return schluerf::Drinks::burps (levels[group]) && notes[group] >= 0; }

    /** Poses a group with a level and a last note, or sets the clock, without the keyboard. */
    void setGroupState (int group, float level, int note);
    void setPhase (float newPhase) { phase = newPhase; }

private:
    const juce::MidiKeyboardState& keyboard;
    float levels[numGroups] = {};
    int notes[numGroups] = { -1, -1, -1, -1, -1, -1, -1 };
    float phase = 0.0f;
    bool wasActive = true;
};
} // namespace editor
