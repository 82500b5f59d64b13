#include "processor/StateBlock.h"

#include "engine/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>
#include <utility>

namespace StateBlock
{
namespace
{
    /** The framework's marker, "VC2!" as a little-endian number. */
    constexpr std::uint32_t marker = 0x21324356;
    constexpr std::size_t headerSize = 8;

    juce::MemoryBlock makeBlock (const void* text, std::size_t numBytes, std::int32_t lengthField, bool closedByZero)
    {
        juce::MemoryOutputStream out;
        out.writeInt (static_cast<int> (marker));
        out.writeInt (lengthField);
        out.write (text, numBytes);
        if (closedByZero)
            out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** Whether the text holds a processing instruction (<?...?>) after the XML declaration. The
        framework's XML reader loops forever on one that stands in an element's content before
        text; a saved state never holds one. */
    bool hasProcessingInstructionAfterDeclaration (std::string_view content) noexcept
    {
        const auto start = content.find_first_not_of (" \t\r\n");
        const auto afterDeclaration = start != std::string_view::npos && content.compare (start, 2, "<?") == 0
                                          ? content.find ("?>", start)
                                          : start;
        return afterDeclaration != std::string_view::npos &&
               content.find ("<?", afterDeclaration) != std::string_view::npos;
    }

    /** Whether the text holds a hexadecimal character reference (&#x...) that does not end in ';'
        after its digits. At the end of the text the framework's XML reader steps over the
        terminating zero of such a reference and reads on past its buffer. */
    bool hasUnterminatedHexReference (std::string_view content) noexcept
    {
        for (auto at = content.find ("&#"); at != std::string_view::npos; at = content.find ("&#", at + 2))
        {
            auto i = at + 2;
            if (i >= content.size() || (content[i] != 'x' && content[i] != 'X'))
                continue;
            ++i;
            while (i < content.size() && std::isxdigit (static_cast<unsigned char> (content[i])) != 0)
                ++i;
            if (i >= content.size() || content[i] != ';')
                return true;
        }
        return false;
    }

    Reading refused (Refusal why, const juce::String& reason)
    {
        Reading reading;
        reading.refusal = why;
        reading.reason = reason;
        return reading;
    }
} // namespace

juce::MemoryBlock write (const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

juce::MemoryBlock withText (const juce::MemoryBlock& text)
{
    return makeBlock (text.getData(), text.getSize(), static_cast<std::int32_t> (text.getSize()), true);
}

juce::MemoryBlock withText (const juce::String& text)
{
    return withText (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

juce::MemoryBlock withLengthField (const juce::MemoryBlock& text, std::int32_t lengthField, bool closedByZero)
{
    return makeBlock (text.getData(), text.getSize(), lengthField, closedByZero);
}

Reading read (const void* data, std::size_t numBytes, const juce::String& stateType)
{
    // Blocks beyond what the framework's length field can describe are no states either.
    if (data == nullptr || numBytes <= headerSize || numBytes > static_cast<std::size_t> (INT_MAX))
        return refused (Refusal::noStateBlock, "no state block found");

    const auto lengthField =
        static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (juce::ByteOrder::littleEndianInt (data) != marker || lengthField <= 0)
        return refused (Refusal::noStateBlock, "no state block found");

    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto numTextBytes = std::min (numBytes - headerSize, static_cast<std::size_t> (lengthField));
    const std::string_view view (text, numTextBytes);
    const auto content = view.substr (0, view.find ('\0'));

    // Strict UTF-8 up to the first zero byte, where the framework's reader stops.
    if (! schluerf::isStrictUtf8 (content))
        return refused (Refusal::textNotUtf8, "its text is not valid UTF-8");
    if (hasProcessingInstructionAfterDeclaration (content))
        return refused (Refusal::processingInstruction,
                        "its text holds a processing instruction after the XML declaration");
    if (hasUnterminatedHexReference (content))
        return refused (Refusal::unterminatedHexReference,
                        "its text holds a character reference without its closing ';'");

    auto state = juce::AudioProcessor::getXmlFromBinary (data, static_cast<int> (numBytes));

    if (state == nullptr)
        return refused (Refusal::notXml, "its text is not an XML document");

    if (! state->hasTagName (stateType))
        return refused (Refusal::otherRoot, "it holds <" + state->getTagName() + ">, not <" + stateType + ">");

    Reading reading;
    reading.state = std::move (state);
    return reading;
}
} // namespace StateBlock
