#include "processor/TuningFile.h"

#include "processor/RegularFile.h"
#include "tuning/TuningText.h"

#include <string_view>

namespace processor
{

namespace TuningFile
{
    juce::Result read (const juce::File& file, juce::String& text)
    {
        // Only a regular file is read (a pipe or a device would block the reader or never end), and
        // no more than the limit, even if the file grew since its size was asked.
        juce::MemoryBlock bytes;
        switch (RegularFile::read (file, schluerf::TuningText::maxTextBytes, bytes))
        {
            case RegularFile::Problem::none:
                break;
            case RegularFile::Problem::folder:
                return juce::Result::fail (juce::String::fromUTF8 ("Das ist ein Ordner, keine Datei."));
            case RegularFile::Problem::missing:
                return juce::Result::fail (juce::String::fromUTF8 ("Die Datei gibt es nicht."));
            case RegularFile::Problem::notRegular:
                return juce::Result::fail (juce::String::fromUTF8 ("Das ist keine gewöhnliche Datei."));
            case RegularFile::Problem::tooBig:
                return juce::Result::fail (juce::String::fromUTF8 (schluerf::TuningText::tooLargeMessage));
            case RegularFile::Problem::unreadable:
                return juce::Result::fail (juce::String::fromUTF8 ("Die Datei lässt sich nicht lesen."));
        }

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
} // namespace processor
