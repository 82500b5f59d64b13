/*
 * Renders the plugin editor without a window and saves it as a PNG. The arguments are parsed
 * first; then an editor is built on its own processor, notes are put into that processor's
 * keyboard state, and the bar counter is ticked by hand a fixed number of times before the
 * snapshot. The exit code is 2 for refused arguments, 1 when the bar counter is missing or the
 * picture cannot be written, and 0 otherwise.
 */
#include <cstdio>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BarCounter.h"
#include "editor/SchluerforgelEditor.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{

constexpr const char* kUsage =
    "usage: schluerforgel-screenshot OUT.png [--scale S] [--notes N,N,...] [--ticks N] [--release-after K]\n"
    "  --scale S          editor width / 980 (default 1)\n"
    "  --notes N,...      MIDI notes held in the keyboard state while the bar counter ticks\n"
    "  --ticks N          bar counter timer ticks before the picture is taken (default 30)\n"
    "  --release-after K  release the notes after K of those ticks, so their drinks fade\n";

struct Options
{
    juce::File output;
    double scale = 1.0;
    juce::Array<int> notes;
    int ticks = 30;
    int releaseAfter = -1;
};

bool parse (const juce::StringArray& args, Options& options)
{
    if (args.isEmpty() || args[0].startsWith ("-"))
        return false;

    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    for (int i = 1; i < args.size(); i += 2)
    {
        // Options come in pairs of name and value, so a trailing name without its value is
        // refused.
        if (i + 1 >= args.size())
            return false;

        const auto& name = args[i];
        const auto value = args[i + 1].trim();

        if (name == "--scale")
            options.scale = value.getDoubleValue();
        else if (name == "--ticks")
            options.ticks = value.getIntValue();
        else if (name == "--release-after")
            options.releaseAfter = value.getIntValue();
        else if (name == "--notes")
            for (const auto& note : juce::StringArray::fromTokens (value, ",", {}))
                options.notes.add (note.trim().getIntValue());
        else
            return false;
    }

    // JUCE reads text that is no number as 0, so "--scale abc" is refused here as well.
    return options.scale > 0.0 && options.ticks >= 0;
}

/** The editor's bar counter, found among its children. */
editor::BarCounter* findBarCounter (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* counter = dynamic_cast<editor::BarCounter*> (child))
            return counter;

        if (auto* counter = findBarCounter (*child))
            return counter;
    }

    return nullptr;
}

int run (const Options& options)
{
    // The editor is built on a reference to the processor, so the processor is declared first and
    // destroyed last.
    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor (processor);
    editor.setSize (juce::roundToInt (editor::SchluerforgelEditor::designWidth * options.scale),
                    juce::roundToInt (editor::SchluerforgelEditor::designHeight * options.scale));

    for (const auto note : options.notes)
        processor.getKeyboardState().noteOn (1, note, 0.8f);

    auto* barCounter = findBarCounter (editor);

    if (barCounter == nullptr)
    {
        std::fputs ("the editor has no bar counter\n", stderr);
        return 1;
    }

    for (int tick = 0; tick < options.ticks; ++tick)
    {
        // The release comes before the tick of the same number: with 30 ticks and K = 10, ticks 0
        // to 9 run with the notes held and the remaining 20 after their release. The default -1
        // matches no tick, so the notes stay held.
        if (tick == options.releaseAfter)
            for (const auto note : options.notes)
                processor.getKeyboardState().noteOff (1, note, 0.0f);

        barCounter->tick();
    }

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    // FileOutputStream opens an existing file at its end, so without this the new picture would be
    // appended to the old one.
    options.output.deleteFile();
    juce::FileOutputStream stream (options.output);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "cannot write %s\n", options.output.getFullPathName().toRawUTF8());
        return 1;
    }

    std::printf ("%s: %d x %d\n", options.output.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;

    if (! parse (args, options))
    {
        std::fputs (kUsage, stderr);
        return 2;
    }

    // JUCE's GUI must be set up before the editor exists and until it is gone; run creates and
    // destroys it within this object's lifetime.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
