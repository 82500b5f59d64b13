// Writes the fuzzers' seed corpora: saved states made by the processor itself, and MIDI sessions
// that touch every kind of event the instrument handles.
//   schluerforgel-fuzz-seeds <directory>   (creates <directory>/state and <directory>/midi)
#include "fuzz/FuzzHarness.h"

#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::MemoryBlock savedState (processor::SchluerforgelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Replaces a file that already has this name, so the tool can be run again on the same directory.
bool write (const juce::File& file, const void* data, std::size_t size)
{
    return file.replaceWithData (data, size);
}

bool writeStateSeeds (const juce::File& folder)
{
    // Results are gathered with &=, which does not short-circuit, so the remaining files are still
    // attempted after one fails.
    bool ok = folder.createDirectory().wasOk();

    processor::SchluerforgelProcessor processor;
    // Both forms of the default state are taken before the loop below moves the parameters.
    const auto defaults = savedState (processor);
    const auto defaultsText =
        processor.getValueTreeState().copyState().createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    ok &= write (folder.getChildFile ("defaults"), defaults.getData(), defaults.getSize());

    for (const float value : { 0.0f, 1.0f, 0.37f })
    {
        // The value is normalised, so 0 and 1 put each parameter at the two ends of its range.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (value);
        const auto block = savedState (processor);
        ok &= write (folder.getChildFile ("all-at-" + juce::String (value, 2)), block.getData(), block.getSize());
    }

    // Hand-made variations a host or an older version might hand over.
    const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    const std::pair<const char*, juce::String> texts[] = {
        { "lower-case-root", header + "<schluerforgel><PARAM id=\"gain\" value=\"-3.0\"/></schluerforgel>" },
        { "unknown-child",
          header +
              "<SCHLUERFORGEL><PARAM id=\"wobble\" value=\"1\"/><PARAM id=\"fizz\" value=\"0.9\"/></SCHLUERFORGEL>" },
        { "out-of-range", header + "<SCHLUERFORGEL><PARAM id=\"length\" value=\"1e9\"/>"
                                   "<PARAM id=\"type\" value=\"-7\"/></SCHLUERFORGEL>" },
        { "other-plugin", header + "<OTHERSYNTH><PARAM id=\"gain\" value=\"0\"/></OTHERSYNTH>" },
    };
    for (const auto& [name, text] : texts)
    {
        const auto block = processor::StateBlock::withText (text);
        ok &= write (folder.getChildFile (name), block.getData(), block.getSize());
    }

    // A block cut short, and one that claims more text than it holds.
    ok &= write (folder.getChildFile ("truncated"), defaults.getData(), defaults.getSize() / 2);
    const juce::MemoryBlock text (defaultsText.toRawUTF8(), defaultsText.getNumBytesAsUTF8());
    // The length field claims 1000 bytes more than the text has: 2000 bytes would be announced as
    // 3000.
    const auto overlong =
        processor::StateBlock::withLengthField (text, static_cast<std::int32_t> (text.getSize()) + 1000, true);
    ok &= write (folder.getChildFile ("length-field-too-large"), overlong.getData(), overlong.getSize());
    return ok;
}

bool writeMidiSeeds (const juce::File& folder)
{
    bool ok = folder.createDirectory().wasOk();
    // finish() closes the block still open, so the sessions below need no call after their last
    // block.
    const auto save = [&] (const char* name, fuzzing::MidiInputWriter& writer)
    {
        const auto bytes = writer.finish();
        ok &= write (folder.getChildFile (name), bytes.data(), bytes.size());
    };

    {
        // A held chord with the wheels moving, then all notes off.
        fuzzing::MidiInputWriter w (3, false);
        // The second and third messages carry no status byte and are read as note-ons under the
        // 0x90 before them. This works only within a block, as the reader forgets the status
        // between blocks.
        w.block (512).midi (0, { 0x90, 48, 100 }).midi (0, { 52, 90 }).midi (0, { 55, 127 });
        // The pitch wheel goes to its lowest value, 0, at sample 160 and to its highest, 16383, at
        // sample 400.
        w.block (512).midi (10, { 0xb0, 1, 127 }).midi (80, { 0xe0, 0x00, 0x00 }).midi (200, { 0xe0, 0x7f, 0x7f });
        w.block (256).midi (0, { 0xb0, 123, 0 });
        // An empty block, which gives the released notes time to fade.
        w.block (4096);
        save ("chord-wheels-all-notes-off", w);
    }
    {
        // More notes than voices, in one-shot mode, over every channel.
        fuzzing::MidiInputWriter w (2, false);
        // Parameters are addressed by their index in the processor's list, so reordering that list
        // changes what these seeds exercise.
        w.block (64).parameter (1, 1.0f);
        for (int i = 0; i < 5; ++i)
        {
            w.block (17);
            // Eight notes fall into 17 samples, at 0, 1, 3, 5, 7, 9, 11 and 13. The five blocks
            // together start 40 notes, 30 to 69, and none gets a note-off.
            for (int n = 0; n < 8; ++n)
                w.midi (n * 30, { static_cast<std::uint8_t> (0x90 | ((i * 8 + n) % 16)),
                                  static_cast<std::uint8_t> (30 + i * 8 + n), 127 });
        }
        w.block (1).block (4096);
        save ("stealing-one-shot", w);
    }
    {
        // Sysex, sustain pedal, program change, running status after a real-time byte.
        fuzzing::MidiInputWriter w (6, true);
        w.block (333).midi (0, { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7 }).midi (5, { 0xb0, 64, 127 });
        // The real-time byte 0xf8 leaves the running status alone, so 62, 64 is still a note-on on
        // channel 2.
        w.midi (10, { 0x91, 60, 64 }).midi (11, { 0xf8 }).midi (12, { 62, 64 }).midi (20, { 0xc0, 5 });
        w.block (1000).midi (0, { 0x81, 60, 0 }).midi (100, { 0xb0, 64, 0 }).midi (120, { 0xff, 0x2f, 0x00 });
        w.block (2048);
        save ("sysex-pedal-running-status", w);
    }
    {
        // Knobs and on-screen keys between blocks, extreme values included, and a rate change.
        fuzzing::MidiInputWriter w (0, false);
        w.block (128).screenKey (60, true).parameter (2, 1.0f).parameter (4, 0.0f).parameter (10, 1.0f);
        w.block (4096).parameter (3, 1.0f).parameter (9, 1.0f).parameter (11, 1.0f).screenKey (72, true);
        // The rate change is encoded before the block's other changes, so the jump from 8000 to
        // 384000 happens while both keys are down, and key 60 is released after it.
        w.block (4096).reprepare (6).parameter (0, 1.0f).parameter (7, 0.0f).screenKey (60, false);
        // -5 and 7 lie outside 0..1, so they are written as raw floats and reach the parameters
        // unclamped by the harness.
        w.block (700).parameter (8, -5.0f).parameter (5, 7.0f).screenKey (72, false);
        w.block (4096);
        save ("knobs-and-screen-keys", w);
    }
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: schluerforgel-fuzz-seeds <directory>\n";
        return 2;
    }

    // Has to exist before the first processor is built and outlive the last one, so it lives until
    // main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // If a state seed fails, the MIDI seeds are not written at all.
    const bool ok = writeStateSeeds (root.getChildFile ("state")) && writeMidiSeeds (root.getChildFile ("midi"));
    if (! ok)
        std::cerr << "could not write the seeds into " << root.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
