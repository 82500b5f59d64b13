#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"

#include <iostream>

// Writes every factory sound as a state file, NAME.state, into one directory: the bytes the
// instrument's getStateInformation gives with the sound chosen, which is what the standalone
// application's "Save current state..." writes and "Load a saved state..." reads. Earlier state
// files in the directory are removed first, so that a renamed sound leaves nothing behind.

namespace
{
constexpr const char* programName = "schluerforgel-make-sounds";
constexpr const char* extension = ".state";

int fail (const juce::String& message)
{
    std::cerr << programName << ": error: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree relies on the message manager.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc != 2)
    {
        std::cerr << "Usage: " << programName << " DIRECTORY" << std::endl;
        return 2;
    }

    const auto directory = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    if (const auto created = directory.createDirectory(); created.failed())
        return fail ("cannot create " + directory.getFullPathName() + ": " + created.getErrorMessage());

    for (const auto& old : directory.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension,
                                                     juce::File::FollowSymlinks::no))
        if (! old.deleteFile())
            return fail ("cannot remove " + old.getFullPathName());

    for (int program = 1; program < schluerf::FactorySounds::getNumPrograms(); ++program)
    {
        // A fresh instrument for each, so that nothing of one sound can leak into the next.
        processor::SchluerforgelProcessor processor;
        processor.setCurrentProgram (program);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const auto file = directory.getChildFile (processor::SoundLibrary::getProgramName (program) + extension);

        if (! file.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + file.getFullPathName());
    }

    std::cout << "Wrote " << schluerf::FactorySounds::getNumPrograms() - 1 << " sounds into "
              << directory.getFullPathName() << std::endl;
    return 0;
}
