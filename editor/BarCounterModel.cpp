#include "editor/BarCounterModel.h"

namespace editor
{

BarCounterModel::BarCounterModel (const juce::MidiKeyboardState& keyboardToWatch)
    : keyboard (keyboardToWatch)
{
}

void BarCounterModel::update()
{
    for (int g = 0; g < numGroups; ++g)
    {
        const int first = firstNoteOf (g);
        int held = -1;

        for (int n = first; n < first + notesPerGroup; ++n)
            if (keyboard.isNoteOnForChannels (0xffff, n))
                held = n;

        float target = 0.0f;

        // A fading drink keeps its last note so its bubble can still name it.
        if (held >= 0)
        {
            notes[g] = held;
            target = 1.0f;
        }

        levels[g] += (target - levels[g]) * 0.3f;

        if (levels[g] < 0.002f)
            levels[g] = 0.0f;
    }
}

bool BarCounterModel::advance()
{
    update();
    phase += 0.45f;

    bool anyActive = false;

    for (auto level : levels)
        anyActive = anyActive || level > 0.0f;

    // Keep painting while something moves, and once more to show the quiet picture.
    const bool changes = anyActive || wasActive;
    wasActive = anyActive;
    return changes;
}

void BarCounterModel::setGroupState (int group, float level, int note)
{
    jassert (juce::isPositiveAndBelow (group, numGroups));
    levels[group] = level;
    notes[group] = note;
}
} // namespace editor
