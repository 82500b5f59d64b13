/*
 * Tries a settings file out before it is used: its bytes are read within a limit, checked as UTF-8
 * and parsed once with a handler that keeps nothing. The first step that fails supplies the text
 * returned, and an empty text stands for no problem. That text alone decides whether the file is
 * renamed.
 */
#include "processor/SettingsFile.h"

#include "common/Utf8.h"
#include "common/XmlReader.h"
#include "processor/RegularFile.h"

#include <string_view>

namespace processor
{

namespace SettingsFile
{
    namespace
    {
        /** Reads the structure only: the limits are what is checked. */
        class Nothing final : public schluerf::XmlHandler
        {
        public:
            void startElement (std::string_view) override {}
            void attribute (std::string_view, std::string&&) override {}
            void endElement() override {}
            void text (std::string&&) override {}
        };
    } // namespace

    juce::String problemWith (const juce::File& file)
    {
        if (! file.exists())
            return {};

        juce::MemoryBlock bytes;
        switch (RegularFile::read (file, maxBytes, bytes))
        {
            case RegularFile::Problem::none:
            // The file can vanish after the check above; bytes is then empty and goes on as empty
            // text.
            case RegularFile::Problem::missing:
                break;
            case RegularFile::Problem::folder:
                return "it is a folder";
            case RegularFile::Problem::notRegular:
                return "it is not a regular file";
            case RegularFile::Problem::tooBig:
                return "it is larger than " + juce::String ((juce::int64) maxBytes / (1024 * 1024)) + " MiB";
            case RegularFile::Problem::unreadable:
                return "it cannot be read";
        }

        const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        // Without a null byte, find gives npos and substr keeps everything; content points into
        // bytes, which must outlive it.
        const auto content = text.substr (0, text.find ('\0'));
        if (! schluerf::isStrictUtf8 (content))
            return "its text is not valid UTF-8";

        Nothing nothing;
        const auto reading = schluerf::readXml (content, schluerf::XmlLimits{}, nothing);
        return juce::String::fromUTF8 (reading.reason.c_str());
    }

    juce::String setAsideIfUnreadable (const juce::File& file)
    {
        const auto problem = problemWith (file);
        // The suffix follows the full name, so a.xml becomes a.xml.unreadable in the same folder,
        // replacing an earlier one.
        if (problem.isNotEmpty())
            file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable"));
        return problem;
    }
} // namespace SettingsFile
} // namespace processor
