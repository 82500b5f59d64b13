#include "processor/TuningFile.h"

#include "engine/TuningText.h"
#include "processor/RegularFile.h"

#include <string_view>

namespace TuningFile
{
juce::Result read (const juce::File& file, juce::String& text)
{
    if (file.isDirectory())
        return juce::Result::fail (juce::String::fromUTF8 ("Das ist ein Ordner, keine Datei."));

    if (! file.existsAsFile())
        return juce::Result::fail (juce::String::fromUTF8 ("Die Datei gibt es nicht."));

    // A pipe or a device would block the reader or never end.
    if (! RegularFile::is (file))
        return juce::Result::fail (juce::String::fromUTF8 ("Das ist keine gewöhnliche Datei."));

    if (file.getSize() > maxBytes)
        return juce::Result::fail (juce::String::fromUTF8 ("Die Datei ist größer als 1 MB: keine Stimmung."));

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return juce::Result::fail (juce::String::fromUTF8 ("Die Datei lässt sich nicht lesen."));

    // Read no more than the limit, even if the file grew since its size was asked.
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, maxBytes + 1);
    if (static_cast<juce::int64> (bytes.getSize()) > maxBytes)
        return juce::Result::fail (juce::String::fromUTF8 ("Die Datei ist größer als 1 MB: keine Stimmung."));

    // A binary file or one that is not UTF-8 is refused here, naming the line, before the bytes
    // become a string (which would quietly turn them into other characters).
    const std::string_view raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const schluerf::TuningText check (raw);
    if (check.problem().has_value())
        return juce::Result::fail (juce::String::fromUTF8 (check.problem()->message.c_str()));

    // Descriptions and comments in Latin-1, as older scales have them, become UTF-8 here, so the
    // text keeps its characters in the saved state and the window.
    const auto utf8 = schluerf::asUtf8 (raw);
    text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    return juce::Result::ok();
}
} // namespace TuningFile
