#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace processor
{

/** What the root element of a saved state says about the state itself, beside the parameters
    that its children hold: the version of the format it was written in, the program that was
    chosen last and whether a knob was turned since.

    These are attributes of the root element. A reader that knows nothing of them (every release
    before the first that wrote them) skips them and reads the parameters as always; states that
    lack them are the first version of the format. */
namespace StateFormat
{
    /** The root element of the instrument's saved states and sound files. */
    inline constexpr const char* rootTag = "SCHLUERFORGEL";

    /** The version this release writes. 1 is the format without a version: parameters only. */
    inline constexpr int currentVersion = 2;

    inline constexpr const char* versionAttribute = "version";
    inline constexpr const char* programAttribute = "program";
    inline constexpr const char* changedAttribute = "changed";
    inline constexpr const char* soundAttribute = "sound";

    /** Whether an attribute of the root is one of the header's, which put() writes anew. */
    bool isHeaderAttribute (const juce::String& name);

    /** What a state says of itself. Whether it was changed is not read back: the values and the
    program's tell that. */
    struct Header
    {
        int version = 1;
        std::optional<int> program; // none: the state names no program, or one this release does not have
        juce::String sound;         // the musician's own sound the values came from; empty: none
    };

    /** Reads the header of a state's root element and removes the attributes it knows of, so that
    only the parameters and what a later release added stay behind. A program that is not a plain
    index below numPrograms (negative, not a number, far too large) counts as none; a version that
    is not a whole number from 1 counts as the first. */
    Header take (juce::XmlElement& root, int numPrograms);

    /** Writes the header of this release onto a state's root element; `sound` names the musician's
    own sound the values came from, if any. */
    void put (juce::XmlElement& root, int program, bool changed, const juce::String& sound = {});
} // namespace StateFormat
} // namespace processor
