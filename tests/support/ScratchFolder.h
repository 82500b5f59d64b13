#pragma once

// A folder of its own for one test, and the musician's data folder pointed into it.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{
/** A fresh, empty folder for one test: mkdtemp picks its name and creates it in one step, so
    tests running side by side never share one. An empty File when it could not be made (errno
    says why); the test removes it when it is done. */
inline juce::File makeScratchFolder (const char* purpose)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String ("schluerforgel-") + purpose + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();

    return mkdtemp (pattern.data()) != nullptr ? juce::File (pattern) : juce::File();
}

/** Points XDG_DATA_HOME, where the instrument keeps the musician's own sounds, at a folder for as
    long as it lives, then puts back what was there. Made before the processor, which finds its
    folder when it is made. */
class ScopedDataHome
{
public:
    explicit ScopedDataHome (const juce::File& folder)
    {
        if (const char* value = std::getenv ("XDG_DATA_HOME"))
            previous = value;
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedDataHome()
    {
        if (previous.has_value())
            setenv ("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
    }

    ScopedDataHome (const ScopedDataHome&) = delete;
    ScopedDataHome& operator= (const ScopedDataHome&) = delete;

private:
    std::optional<std::string> previous;
};
} // namespace testsupport
