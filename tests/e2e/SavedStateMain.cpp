// Prints the sound that the standalone application keeps in its settings file:
//
//   schluerforgel-saved-state SETTINGS_FILE
//
// writes one line "ID VALUE" for every parameter in the "filterState" entry (and "version V",
// "program P", "changed 0|1" where the state names them) and the device type of the "audioSetup"
// entry as "audioSetup DEVICETYPE". Exits with 1 when the file holds no
// readable state, 2 when the file cannot be read.
//
//   schluerforgel-saved-state --block FILE
//
// prints the parameters of the state that a host keeps for the plug-in, then "version V",
// "program P" and "changed 0|1" where the state names them. FILE holds either the
// framework's base64 text of the state block ("SIZE.CHARACTERS", as an LV2 host saves it) or the
// raw bytes a host stored, in which the block may sit among other data (a VST3 host's chunk).
// Exits with 1 when FILE holds no readable state, 2 when it cannot be read.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/StateBlock.h"
#include "processor/StateFormat.h"

#include <algorithm>
#include <iostream>
#include <iterator>

namespace
{
/** The wrapper's settings file: an XML properties file with one VALUE element per key. */
const juce::XmlElement* findValue (const juce::XmlElement& properties, const juce::String& key)
{
    for (auto* value : properties.getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value;

    return nullptr;
}

void printParameters (const juce::XmlElement& state)
{
    for (auto* parameter : state.getChildWithTagNameIterator ("PARAM"))
        std::cout << parameter->getStringAttribute ("id") << " " << parameter->getStringAttribute ("value") << "\n";

    // What the state says of itself, where it says it: its version, its program and whether the
    // program was changed.
    for (const auto* name : { processor::StateFormat::versionAttribute, processor::StateFormat::programAttribute,
                              processor::StateFormat::changedAttribute })
        if (state.hasAttribute (name))
            std::cout << name << " " << state.getStringAttribute (name) << "\n";
}

/** Whether a text is the framework's base64 form of a block: its size, a dot and the characters. */
bool isFrameworkBase64 (const juce::String& text)
{
    const auto size = text.upToFirstOccurrenceOf (".", false, false);
    const auto characters = text.fromFirstOccurrenceOf (".", false, false);

    return size.isNotEmpty() && size.containsOnly ("0123456789") && characters.isNotEmpty() &&
           characters.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
}

/** The state block in what a host saved: decoded from the framework's base64 text, or found by its
    marker among raw bytes. Empty when there is none. */
juce::MemoryBlock findStateBlock (const juce::MemoryBlock& saved)
{
    if (const auto text = saved.toString().trim(); isFrameworkBase64 (text))
    {
        juce::MemoryBlock decoded;
        return decoded.fromBase64Encoding (text) ? decoded : juce::MemoryBlock();
    }

    static constexpr char marker[] = { 'V', 'C', '2', '!' };
    const auto* bytes = static_cast<const char*> (saved.getData());
    const auto* end = bytes + saved.getSize();
    const auto* found = std::search (bytes, end, std::begin (marker), std::end (marker));

    if (found == end)
        return {};

    return juce::MemoryBlock (found, static_cast<std::size_t> (end - found));
}

int printHostState (const char* path)
{
    juce::MemoryBlock saved;

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsData (saved))
    {
        std::cerr << "cannot read " << path << "\n";
        return 2;
    }

    const auto block = findStateBlock (saved);
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    if (reading.wasRefused())
    {
        std::cout << path << " holds no state block of this instrument (" << reading.reason << ")\n";
        return 1;
    }

    printParameters (*reading.state);
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--block")
        return printHostState (argv[2]);

    if (argc != 2)
    {
        std::cerr << "usage: schluerforgel-saved-state SETTINGS_FILE\n"
                     "       schluerforgel-saved-state --block FILE\n";
        return 2;
    }

    const auto settings = juce::XmlDocument::parse (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    if (settings == nullptr || ! settings->hasTagName ("PROPERTIES"))
    {
        std::cerr << "cannot read settings from " << argv[1] << "\n";
        return 2;
    }

    int exitCode = 0;

    if (const auto* audioSetup = findValue (*settings, "audioSetup"))
    {
        if (const auto* deviceSetup = audioSetup->getChildByName ("DEVICESETUP"))
            std::cout << "audioSetup " << deviceSetup->getStringAttribute ("deviceType") << "\n";
    }
    else
    {
        std::cout << "no audioSetup\n";
        exitCode = 1;
    }

    const auto* filterState = findValue (*settings, "filterState");
    juce::MemoryBlock block;

    if (filterState == nullptr || ! block.fromBase64Encoding (filterState->getStringAttribute ("val")))
    {
        std::cout << "no filterState\n";
        return 1;
    }

    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    if (reading.wasRefused())
    {
        std::cout << "filterState is not a state block of this instrument (" << reading.reason << ")\n";
        return 1;
    }

    printParameters (*reading.state);
    return exitCode;
}
