#pragma once

#include <juce_core/juce_core.h>

namespace processor
{

/** The instrument's texts are German and its sources UTF-8: every literal with an umlaut, a German
    quote, a dash or an ellipsis becomes a juce::String here (a plain const char* would be read as
    ASCII and garble them). */
namespace GermanText
{
    /** A text written in the source, as a juce::String: GermanText::of ("Löschen"). */
    inline juce::String of (const char* utf8)
    {
        return juce::String::fromUTF8 (utf8);
    }

    /** A name in German quotes: „Bierhalle“. */
    inline juce::String quoted (const juce::String& name)
    {
        return of ("„") + name + of ("“");
    }
} // namespace GermanText
} // namespace processor
