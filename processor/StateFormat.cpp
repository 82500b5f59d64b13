#include "processor/StateFormat.h"

namespace processor
{

namespace StateFormat
{
    namespace
    {
        /** A whole number written as plain decimal digits, no sign, no spaces, no exponent, and small
        enough to be an index; nothing for anything else. */
        std::optional<int> plainIndex (const juce::String& text)
        {
            if (text.isEmpty() || text.length() > 6 || ! text.containsOnly ("0123456789"))
                return {};

            return text.getIntValue();
        }
    } // namespace

    Header take (juce::XmlElement& root, int numPrograms)
    {
        Header header;

        if (const auto version = plainIndex (root.getStringAttribute (versionAttribute)); version && *version >= 1)
            header.version = *version;

        if (const auto program = plainIndex (root.getStringAttribute (programAttribute));
            program && *program < numPrograms)
            header.program = *program;

        // A name with control characters, or far too long to be one, names no sound.
        const auto sound = root.getStringAttribute (soundAttribute).trim();
        bool plainText = sound.length() <= 100;
        for (auto c = sound.getCharPointer(); plainText && ! c.isEmpty(); ++c)
            plainText = *c >= 0x20 && *c != 0x7f;
        if (plainText)
            header.sound = sound;

        for (const auto* name : { versionAttribute, programAttribute, changedAttribute, soundAttribute })
            root.removeAttribute (name);

        return header;
    }

    void put (juce::XmlElement& root, int program, bool changed, const juce::String& sound)
    {
        root.setAttribute (versionAttribute, currentVersion);
        root.setAttribute (programAttribute, program);
        root.setAttribute (changedAttribute, changed ? 1 : 0);
        if (sound.isNotEmpty())
            root.setAttribute (soundAttribute, sound);
    }
    bool isHeaderAttribute (const juce::String& name)
    {
        return name == versionAttribute || name == programAttribute || name == changedAttribute ||
               name == soundAttribute;
    }
} // namespace StateFormat
} // namespace processor
