#include "processor/StateFormat.h"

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

    if (const auto program = plainIndex (root.getStringAttribute (programAttribute)); program && *program < numPrograms)
        header.program = *program;

    for (const auto* name : { versionAttribute, programAttribute, changedAttribute })
        root.removeAttribute (name);

    return header;
}

void put (juce::XmlElement& root, int program, bool changed)
{
    root.setAttribute (versionAttribute, currentVersion);
    root.setAttribute (programAttribute, program);
    root.setAttribute (changedAttribute, changed ? 1 : 0);
}
} // namespace StateFormat
