// Prints the sound that the standalone application keeps in its settings file:
//
//   schluerforgel-saved-state SETTINGS_FILE
//
// writes one line "ID VALUE" for every parameter in the "filterState" entry and the device type
// of the "audioSetup" entry as "audioSetup DEVICETYPE". Exits with 1 when the file holds no
// readable state, 2 when the file cannot be read.

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/StateBlock.h"

#include <iostream>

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

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: schluerforgel-saved-state SETTINGS_FILE\n";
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

    const auto reading = StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    if (reading.wasRefused())
    {
        std::cout << "filterState is not a state block of this instrument (" << reading.reason << ")\n";
        return 1;
    }

    const auto& state = reading.state;

    for (auto* parameter : state->getChildWithTagNameIterator ("PARAM"))
        std::cout << parameter->getStringAttribute ("id") << " " << parameter->getStringAttribute ("value") << "\n";

    return exitCode;
}
