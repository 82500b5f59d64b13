/*
 * Resolves the one path it is given against the working directory and puts the finished bytes
 * there, returning 0 on success, 1 when writing fails and 2 for unusable arguments.
 */
#include "tools/render/ExampleMelody.h"

#include <iostream>

/** Writes the example melody to the given file: schluerforgel-make-example examples/melody.mid */
int main (int argc, char* argv[])
{
    // A leading dash is taken for an option, so such a file name needs "./" before it.
    if (argc != 2 || juce::String (argv[1]).startsWith ("-"))
    {
        std::cerr << "Usage: schluerforgel-make-example OUTPUT.mid" << std::endl;
        return argc == 2 && juce::String (argv[1]) == "--help" ? 0 : 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto bytes = render::ExampleMelody::write();

    if (! output.replaceWithData (bytes.getData(), bytes.getSize()))
    {
        std::cerr << "schluerforgel-make-example: error: cannot write " << output.getFullPathName() << std::endl;
        return 1;
    }

    std::cout << "Wrote " << output.getFullPathName() << " (" << (int) bytes.getSize() << " bytes)" << std::endl;
    return 0;
}
