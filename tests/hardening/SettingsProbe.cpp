// Writes and reads the "filterState" entry of the standalone application's settings file, for
// the settings tests (standalone-settings.sh).
//
//   settings-probe write <file> [id=value ...]  a settings file whose state has these plain values
//   settings-probe write-raw <file> <text>      a settings file whose state is the bytes of <text>
//   settings-probe check <file> [id=value ...]  succeeds when the file holds a valid state with these
//                                               plain values and every other parameter at its default
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>

namespace
{
// Writing and checking share these options, so that a file is read in the format it was written
// in.
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay switches off the timed saving; the file is written when save() is called,
    // whose result can then be reported.
    options.millisecondsBeforeSaving = -1;
    return options;
}

// Turns "fizz=0.25" into an entry fizz with 0.25, using the processor only to look up IDs. An ID
// given twice keeps its last value. After a failure the map may be partly filled, so callers stop
// there.
bool parseAssignments (const juce::StringArray& arguments, processor::SchluerforgelProcessor& processor,
                       std::map<juce::String, float>& values)
{
    for (const auto& argument : arguments)
    {
        const auto id = argument.upToFirstOccurrenceOf ("=", false, false);
        // Without an equals sign the ID is the whole argument, so a bare "fizz" would pass the
        // look-up; hence the separate test for the sign.
        if (processor.getValueTreeState().getParameter (id) == nullptr || ! argument.containsChar ('='))
        {
            std::cerr << "not a parameter assignment: " << argument << "\n";
            return false;
        }
        values[id] = argument.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
    }
    return true;
}

// Opening the file loads the entries it already has, so only filterState is replaced. The encoding
// is JUCE's own base64 form, which fromBase64Encoding in check expects.
bool writeState (const juce::File& file, const juce::MemoryBlock& state)
{
    juce::PropertiesFile settings (file, settingsOptions());
    settings.setValue ("filterState", state.toBase64Encoding());
    return settings.save();
}

// Returns 2 for a bad assignment, before any file is touched, and 1 when saving fails. The state
// comes from a real processor, so parameters not named are written with their defaults.
int write (const juce::File& file, const juce::StringArray& assignments)
{
    processor::SchluerforgelProcessor processor;
    std::map<juce::String, float> values;
    if (! parseAssignments (assignments, processor, values))
        return 2;

    for (const auto& [id, value] : values)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        // Hosts speak in values from 0 to 1, so the plain value is converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeState (file, state) ? 0 : 1;
}

// Goes round the processor and StateBlock::withText, so the entry can hold bytes that are no valid
// state.
int writeRaw (const juce::File& file, const juce::String& text)
{
    return writeState (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())) ? 0 : 1;
}

int check (const juce::File& file, const juce::StringArray& assignments)
{
    // The saved state is not loaded into this processor; it only supplies the IDs, ranges and
    // defaults to compare with.
    processor::SchluerforgelProcessor fresh;
    std::map<juce::String, float> expected;
    if (! parseAssignments (assignments, fresh, expected))
        return 2;

    const juce::PropertiesFile settings (file, settingsOptions());
    juce::MemoryBlock state;
    if (! settings.containsKey ("filterState") || ! state.fromBase64Encoding (settings.getValue ("filterState")))
    {
        std::cerr << "no readable filterState in " << file.getFullPathName() << "\n";
        return 1;
    }

    // The expected root name comes from the processor's own tree, so it cannot drift from what the
    // processor saves.
    const auto reading = processor::StateBlock::read (state.getData(), state.getSize(),
                                                      fresh.getValueTreeState().state.getType().toString());
    if (reading.wasRefused())
    {
        std::cerr << "filterState is not a saved state of this instrument (" << reading.reason << ")\n";
        return 1;
    }
    const auto& xml = reading.state;

    int wrong = 0;
    int seen = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = child->getStringAttribute ("id");
        auto* parameter = fresh.getValueTreeState().getParameter (id);
        // Children with an unknown ID are neither compared nor counted.
        if (parameter == nullptr)
            continue;

        ++seen;
        const float value = static_cast<float> (child->getDoubleAttribute ("value"));
        const auto found = expected.find (id);
        // The wanted value goes to 0 to 1 and back, as in write, so it gets the same limits and
        // steps as the saved one.
        const float wanted = found != expected.end()
                                 ? parameter->convertFrom0to1 (parameter->convertTo0to1 (found->second))
                                 : parameter->convertFrom0to1 (parameter->getDefaultValue());
        // The tolerance is absolute for small values and relative above 1: 0.0001 for a wanted
        // 0.5, but 0.2 for 2000.
        if (std::abs (value - wanted) > 1.0e-4f * std::max (1.0f, std::abs (wanted)))
        {
            std::cerr << id << " is " << value << ", expected " << wanted << "\n";
            ++wrong;
        }
    }

    // A parameter absent from the state does not show up in the loop above, so only the count
    // reveals it.
    if (seen != fresh.getParameters().size())
    {
        std::cerr << "the state holds " << seen << " of " << fresh.getParameters().size() << " parameters\n";
        return 1;
    }
    return wrong == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive every processor made by the commands, so it is created first and goes last.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    if (arguments.size() >= 2)
    {
        const auto command = arguments[0];
        // A relative path is taken from the working directory; an absolute one stays as it is.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]);
        arguments.removeRange (0, 2);

        if (command == "write")
            return write (file, arguments);
        // Text with spaces must arrive as one quoted argument; any other number of arguments ends
        // at the usage message.
        if (command == "write-raw" && arguments.size() == 1)
            return writeRaw (file, arguments[0]);
        if (command == "check")
            return check (file, arguments);
    }

    std::cerr << "usage: settings-probe write|check <file> [id=value ...] | write-raw <file> <text>\n";
    // The same code as for a bad assignment, so a calling script can tell wrong usage from a
    // failed write or check, which give 1.
    return 2;
}
