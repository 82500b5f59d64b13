/*
 * Builds the binary blocks that saved states travel in and turns blocks from outside back into an
 * element tree. Reading goes from cheap to costly: header fields, the cut of the text, its size,
 * its UTF-8, then one pass of the XML reader, which drives a TreeBuilder through callbacks.
 * Whichever check fails first decides the refusal, and the result then carries a reason instead of
 * a tree. The builder keeps only elements and attributes that StateNames knows, so a tree handed
 * out can hold less than the text did. Nothing is shared between calls; each read has its own
 * builder and limits.
 */
#include "processor/StateBlock.h"

#include "processor/GermanText.h"
#include "processor/StateNames.h"

#include "common/Utf8.h"
#include "common/XmlReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace processor
{

namespace StateBlock
{
    namespace
    {
        /** The framework's marker, "VC2!" as a little-endian number. */
        constexpr std::uint32_t marker = 0x21324356;
        constexpr std::size_t headerSize = 8;

        // The length field is written as given and never compared with numBytes, so callers can
        // make blocks whose header contradicts their content. With a text of 5 bytes, a length
        // field of 5 and the closing zero, the block has 4 + 4 + 5 + 1 = 14 bytes.
        juce::MemoryBlock makeBlock (const void* text, std::size_t numBytes, std::int32_t lengthField,
                                     bool closedByZero)
        {
            juce::MemoryOutputStream out;
            // writeInt puts the lowest byte first, so the marker lands as 56 43 32 21 in hex, the
            // characters V, C, 2, !.
            out.writeInt (static_cast<int> (marker));
            out.writeInt (lengthField);
            out.write (text, numBytes);
            if (closedByZero)
                out.writeByte (0);
            return out.getMemoryBlock();
        }

        /** Builds the framework's element tree from what the reader hands over, of the names the
        instrument reads alone (StateNames): the root, its children of a known tag with their known
        attributes. Every other element (with all it holds), every other attribute and all text
        is left out before it becomes the framework's, so no name from outside reaches the
        framework's table of names. The children are collected and linked in at the root's end,
        each in constant time: the framework's own way of adding a child walks all its elder
        siblings first. */
        class TreeBuilder final : public schluerf::XmlHandler
        {
        public:
            explicit TreeBuilder (const juce::String& stateTypeToTake)
                : stateType (stateTypeToTake)
            {
            }

            // Depth counts every element, kept or not, so that it stays in step with endElement().
            // The target for attributes is cleared first and set again only for an element that is
            // kept; otherwise the attributes of an unknown element would land on the one before
            // it.
            void startElement (std::string_view name) override
            {
                ++depth;
                current = nullptr;
                currentNames = nullptr;

                if (depth == 1)
                {
                    // Letter case aside, as the framework compares a state's type; kept under the
                    // instrument's own spelling.
                    rootName = utf8 (name.substr (0, 40)) + (name.size() > 40 ? "..." : "");
                    if (utf8 (name).equalsIgnoreCase (stateType))
                    {
                        // The identifier is made from the instrument's own type string, not from
                        // the incoming name, which may differ in letter case.
                        root = std::make_unique<juce::XmlElement> (juce::Identifier (stateType));
                        current = root.get();
                        currentNames = &StateNames::root();
                        ++numElements;
                    }
                    return;
                }

                // Under a foreign root nothing is collected, as root is still null. Elements at
                // depth 3 and below never get here either, so a known tag nested deeper is not
                // mistaken for a child of the root.
                if (depth == 2 && root != nullptr)
                {
                    if (const auto* known = StateNames::findChild (name))
                    {
                        children.push_back (std::make_unique<juce::XmlElement> (known->tag));
                        current = children.back().get();
                        currentNames = known;
                        ++numElements;
                    }
                }
            }

            void attribute (std::string_view name, std::string&& value) override
            {
                // current and currentNames are set together, so a kept element always has its
                // table of names to look in. The attribute is stored under the table's name, not
                // the incoming one.
                if (current != nullptr)
                    if (const auto* known = currentNames->findAttribute (name))
                        current->setAttribute (*known, utf8 (value));
            }

            void endElement() override
            {
                current = nullptr;
                // Only the end of a root that was taken goes on to link the children; every other
                // end just lowers the depth.
                if (--depth > 0 || root == nullptr)
                    return;

                // Prepending costs the same however many children there are, and walking backwards
                // restores their order: for a, b, c it puts in c, then b, then a. release() passes
                // ownership to the root.
                for (auto child = children.rbegin(); child != children.rend(); ++child)
                    root->prependChildElement (child->release());
                children.clear();
            }

            void text (std::string&&) override {}

            std::unique_ptr<juce::XmlElement> root; // null when the root is not the state type
            juce::String rootName;                  // for a message, cut short
            // Counts the root and the kept children, not the elements left out; StateCodec adds to
            // it what a save would add.
            std::size_t numElements = 0;            // in the tree built

        private:
            static juce::String utf8 (std::string_view text)
            {
                return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
            }

            juce::String stateType;
            int depth = 0;
            // Does not own the element. It stays valid while the vector grows, as that moves the
            // owning pointers and not the elements.
            juce::XmlElement* current = nullptr; // the element whose attributes come now, if it is kept
            const StateNames::Element* currentNames = nullptr;
            std::vector<std::unique_ptr<juce::XmlElement>> children; // the root's, until it ends
        };

        // There is no default case, so a compiler that checks switches over enums can point out a
        // problem added later but not mapped here.
        Refusal refusalFor (schluerf::XmlProblem problem) noexcept
        {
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

        // The state stays null and the element count 0, so a refused reading never carries part of
        // a tree.
        Reading refused (Refusal why, const juce::String& reason)
        {
            Reading reading;
            reading.refusal = why;
            reading.reason = reason;
            return reading;
        }
    } // namespace

    juce::String germanReason (Refusal refusal)
    {
        switch (refusal)
        {
            case Refusal::none:
                return {};
            case Refusal::noStateBlock:
                return GermanText::of ("kein gespeicherter Zustand");
            case Refusal::otherRoot:
                return GermanText::of ("der Zustand eines anderen Programms");
            case Refusal::tooLarge:
                return GermanText::of ("zu groß");
            case Refusal::tooDeep:
                return GermanText::of ("zu tief verschachtelt");
            case Refusal::tooManyElements:
                return GermanText::of ("zu viele Elemente");
            case Refusal::tooManyAttributes:
                return GermanText::of ("zu viele Attribute an einem Element");
            case Refusal::nameTooLong:
                return GermanText::of ("zu langer Name eines Elements");
            case Refusal::declaresDtd:
                return GermanText::of ("mit Dokumenttyp-Deklaration");
            case Refusal::notTakenBack:
                return GermanText::of ("wieder gespeichert zu groß");
            case Refusal::textNotUtf8:
            case Refusal::processingInstruction:
            case Refusal::unterminatedHexReference:
            case Refusal::notXml:
                break;
        }
        return GermanText::of ("beschädigt");
    }

    juce::MemoryBlock write (const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    juce::MemoryBlock withText (const juce::MemoryBlock& text)
    {
        // The length field leaves out the closing zero that makeBlock adds.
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

        // The size check above guarantees more than 8 bytes, so both header fields can be read.
        // Refusing lengths of 0 or less also keeps the later cast to an unsigned size from turning
        // a negative length into a huge one.
        const auto lengthField =
            static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
        if (juce::ByteOrder::littleEndianInt (data) != marker || lengthField <= 0)
            return refused (Refusal::noStateBlock, "no state block found");

        const auto* text = static_cast<const char*> (data) + headerSize;
        // The smaller count keeps the view inside the block: with 108 bytes and a length field of
        // 200, the text is the 100 bytes that are there.
        const auto numTextBytes = std::min (numBytes - headerSize, static_cast<std::size_t> (lengthField));
        // One byte beyond the limit is kept, so that text that is too long can still be told from
        // text of exactly 16777216 bytes, while the search for a zero byte never goes further than
        // that.
        const auto limited = std::string_view (text, numTextBytes).substr (0, maxTextBytes + 1);
        // Without a zero byte find() returns npos, and substr() then keeps the whole view.
        const auto content = limited.substr (0, limited.find ('\0'));

        if (content.size() > maxTextBytes)
            return refused (Refusal::tooLarge,
                            "its text is larger than " + juce::String (maxTextBytes / (1024 * 1024)) + " MiB");

        // Strict UTF-8 up to the first zero byte, where the framework's reader stops.
        if (! schluerf::isStrictUtf8 (content))
            return refused (Refusal::textNotUtf8, "its text is not valid UTF-8");

        schluerf::XmlLimits limits;
        limits.maxDepth = maxDepth;
        limits.maxElements = maxElements;
        limits.maxAttributes = maxAttributes;
        limits.maxNameBytes = maxNameBytes;

        // The text is parsed in place, without a copy of the block. The builder turns what it
        // keeps into strings of its own, so the result does not depend on the caller's data
        // afterwards.
        TreeBuilder builder (stateType);
        const auto xml = schluerf::readXml (content, limits, builder);
        // This has to come before the look at the root: when reading stops halfway, the builder
        // may already hold a root whose children were never linked in. It is destroyed with the
        // builder.
        if (xml.problem != schluerf::XmlProblem::none)
            return refused (refusalFor (xml.problem), juce::String::fromUTF8 (xml.reason.c_str()));

        if (builder.root == nullptr)
            return refused (Refusal::otherRoot, "it holds <" + builder.rootName + ">, not <" + stateType + ">");

        Reading reading;
        reading.state = std::move (builder.root);
        reading.numElements = builder.numElements;
        return reading;
    }
} // namespace StateBlock
} // namespace processor
