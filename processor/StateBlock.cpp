/*
 * Writes and reads the framework's binary state blocks: a marker, a length field, then XML text.
 * Reading goes from cheap checks to costly ones: header, text size, UTF-8, then parsing under
 * limits, and last the root's name. The parser feeds a tree builder, whose finished root moves
 * into the result. A refusal ends the reading at once and carries a kind and a reason in words.
 * The functions that wrap given text do not check it, so they also make blocks that the reader
 * refuses.
 */
#include "processor/StateBlock.h"

#include "common/Utf8.h"
#include "common/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace StateBlock
{
namespace
{
    /** The framework's marker, "VC2!" as a little-endian number. */
    constexpr std::uint32_t marker = 0x21324356;
    // Four bytes of marker and four of length; the text starts at byte 8.
    constexpr std::size_t headerSize = 8;

    // The length field is written as given, whatever numBytes is, so a block's header can disagree
    // with its text. Both integers go out little-endian, as read() expects them.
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

    /** Builds the framework's element tree from what the reader hands over. The children of an
        element are collected and linked in once it ends, each in constant time: the framework's
        own way of adding a child walks all its elder siblings first. */
    class TreeBuilder final : public schluerf::XmlHandler
    {
    public:
        // The new level owns its element until endElement() hands it to the parent or makes it the
        // root.
        void startElement (std::string_view name) override
        {
            open.push_back ({ std::make_unique<juce::XmlElement> (utf8 (name)), {} });
            ++numElements;
        }

        void attribute (std::string_view name, std::string&& value) override
        {
            open.back().element->setAttribute (juce::Identifier (utf8 (name)), utf8 (value));
        }

        // Children are prepended from last to first, which restores their order: for a, b, c the
        // list grows as c, then b c, then a b c. prependChildElement() takes ownership, hence the
        // release().
        void endElement() override
        {
            // Moved out first, since pop_back() destroys the level.
            auto level = std::move (open.back());
            open.pop_back();
            for (auto child = level.children.rbegin(); child != level.children.rend(); ++child)
                level.element->prependChildElement (child->release());

            if (open.empty())
                root = std::move (level.element);
            else
                open.back().children.push_back (std::move (level.element));
        }

        void text (std::string&& value) override
        {
            // Text shares the list with child elements, so mixed content keeps its order.
            open.back().children.push_back (
                std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (utf8 (value))));
        }

        std::unique_ptr<juce::XmlElement> root;
        // Counts elements only, not pieces of text: <a><b/>x</a> gives 2.
        std::size_t numElements = 0;

    private:
        static juce::String utf8 (std::string_view text)
        {
            // The length is passed along because a string_view need not end in a zero byte.
            return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
        }

        struct Level
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        std::vector<Level> open; // never deeper than the reader's limit
    };

    Refusal refusalFor (schluerf::XmlProblem problem) noexcept
    {
        // There is no default case, so that compilers can warn when a new problem is not mapped.
        switch (problem)
        {
            case schluerf::XmlProblem::none:
                return Refusal::none;
            case schluerf::XmlProblem::declaresDtd:
                return Refusal::declaresDtd;
            case schluerf::XmlProblem::processingInstruction:
                return Refusal::processingInstruction;
            case schluerf::XmlProblem::unterminatedHexReference:
                return Refusal::unterminatedHexReference;
            case schluerf::XmlProblem::tooDeep:
                return Refusal::tooDeep;
            case schluerf::XmlProblem::tooManyElements:
                return Refusal::tooManyElements;
            case schluerf::XmlProblem::tooManyAttributes:
                return Refusal::tooManyAttributes;
            case schluerf::XmlProblem::nameTooLong:
                return Refusal::nameTooLong;
            case schluerf::XmlProblem::notXml:
                break;
        }
        return Refusal::notXml;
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
    // The length field leaves out the closing zero: "<a/>" gives a field of 4 in a block of 13
    // bytes.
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

    // The size check above makes bytes 0 to 7 readable. The field is signed, so 0xFFFFFFFF reads
    // as -1 and is refused below.
    const auto lengthField =
        static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (juce::ByteOrder::littleEndianInt (data) != marker || lengthField <= 0)
        return refused (Refusal::noStateBlock, "no state block found");

    const auto* text = static_cast<const char*> (data) + headerSize;
    // The smaller of what is there and what the field claims: a block of 100 bytes yields 92 for a
    // field of 500, and 50 for a field of 50.
    const auto numTextBytes = std::min (numBytes - headerSize, static_cast<std::size_t> (lengthField));
    // One byte more than allowed is kept, so that text over the limit still shows as too large
    // below, while the search for a zero byte stays bounded.
    const auto limited = std::string_view (text, numTextBytes).substr (0, maxTextBytes + 1);
    const auto content = limited.substr (0, limited.find ('\0'));

    // This has to come before the UTF-8 check: the cut above may split a character, and text that
    // is too large would then be refused as invalid UTF-8.
    if (content.size() > maxTextBytes)
        return refused (Refusal::tooLarge,
                        "its text is larger than " + juce::String (maxTextBytes / (1024 * 1024)) + " MiB");

    // Strict UTF-8 up to the first zero byte, where the framework's reader stops.
    if (! schluerf::isStrictUtf8 (content))
        return refused (Refusal::textNotUtf8, "its text is not valid UTF-8");

    // Limits not set here keep the reader's defaults.
    schluerf::XmlLimits limits;
    limits.maxDepth = maxDepth;
    limits.maxElements = maxElements;
    limits.maxAttributes = maxAttributes;
    limits.maxNameBytes = maxNameBytes;

    TreeBuilder builder;
    const auto xml = schluerf::readXml (content, limits, builder);
    if (xml.problem != schluerf::XmlProblem::none)
        return refused (refusalFor (xml.problem), juce::String::fromUTF8 (xml.reason.c_str()));

    // Relies on the reader reporting no problem only once the root element has ended; until then
    // the builder's root is null.
    auto state = std::move (builder.root);
    const auto numElements = builder.numElements;
    if (! state->hasTagName (stateType))
        return refused (Refusal::otherRoot, "it holds <" + state->getTagName() + ">, not <" + stateType + ">");

    Reading reading;
    reading.state = std::move (state);
    reading.numElements = numElements;
    return reading;
}
} // namespace StateBlock
