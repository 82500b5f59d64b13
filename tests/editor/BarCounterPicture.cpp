/*  Renders posed bar counters at twice the editor's size to PNG files, for looking at them:

        barcounter_picture <output directory>

    Writes barcounter-full@2x.png (all seven drinks held), barcounter-mixed@2x.png (drinks held,
    fading and quiet) and barcounter-quiet@2x.png. */

#include <atomic>
#include <iostream>

#include "editor/BarCounter.h"

namespace
{
// One picture's settings. Levels and notes are indexed by drink group, and phase is the clock
// value the picture is frozen at.
struct Pose
{
    const char* fileName;
    float type;
    float vowel;
    float phase;
    float levels[editor::BarCounter::numGroups];
    int notes[editor::BarCounter::numGroups];
};

// A note of -1 means none has been played yet. In the mixed pose, 0.36 and 0.04 sit just above the
// levels where a face changes (0.35) and a speech bubble appears (0.03).
const Pose poses[] = {
    { "barcounter-full@2x.png", 0.0f, 0.5f, 7.3f, { 1, 1, 1, 1, 1, 1, 1 }, { 28, 43, 57, 64, 76, 88, 103 } },
    { "barcounter-mixed@2x.png",
      1.0f,
      0.75f,
      21.6f,
      { 1.0f, 0.5f, 0.1f, 0.0f, 1.0f, 0.36f, 0.04f },
      { 24, 40, 55, 60, 79, 91, 107 } },
    { "barcounter-quiet@2x.png", 2.0f, 0.0f, 3.0f, { 0, 0, 0, 0, 0, 0, 0 }, { -1, -1, -1, -1, -1, -1, -1 } },
};

bool writePicture (const juce::File& directory, const Pose& pose)
{
    juce::MidiKeyboardState keyboard;
    // The counter is given the addresses of these two atomics, so they are declared before it and
    // destroyed after it.
    std::atomic<float> type{ pose.type };
    std::atomic<float> vowel{ pose.vowel };
    editor::BarCounter counter (keyboard, &type, &vowel);
    counter.setSize (948, 226);
    counter.setPhase (pose.phase);

    for (int g = 0; g < editor::BarCounter::numGroups; ++g)
        counter.setGroupState (g, pose.levels[g], pose.notes[g]);

    juce::Image image (juce::Image::ARGB, 2 * 948, 2 * 226, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff0a2147));
        // Scaling the context lets the counter keep its 948 × 226 layout while shapes and text are
        // drawn at the full 1896 × 452 pixels.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        counter.paint (g);
    }

    const auto file = directory.getChildFile (pose.fileName);
    // FileOutputStream appends to an existing file, so without this a second run would leave the
    // old picture at the front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: barcounter_picture <output directory>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    // An absolute argument replaces the working directory here; a relative one is resolved against
    // it.
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();

    for (const auto& pose : poses)
    {
        if (! writePicture (directory, pose))
        {
            std::cerr << "could not write " << pose.fileName << "\n";
            return 1;
        }
    }

    return 0;
}
