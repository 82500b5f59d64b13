#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace processor
{

/** The block a saved state travels in between the instrument and its host, the standalone
    application's settings file or a state file: the framework's binary header (its marker "VC2!"
    and the length of the text, both as little-endian 32-bit numbers) around the state's XML on
    one line, closed by a zero byte.

    Every block that comes from outside is read by read(): its size, its nesting, the number of
    its elements and attributes and the length of their names are checked as it is read, in one
    pass without recursion, so no block can exhaust the stack or take time beyond its length. The
    framework's own XML reader never sees it: it recurses with the nesting, expands entities
    without end, and slows quadratically with long values full of references. */
namespace StateBlock
{
    /** The block for a state, exactly as the framework's own writer makes it. */
    juce::MemoryBlock write (const juce::XmlElement& state);

    /** A block around any text, taken byte for byte: for states written by hand, damaged ones and
    the states of other plug-ins. The length field holds the number of bytes. */
    juce::MemoryBlock withText (const juce::MemoryBlock& text);
    juce::MemoryBlock withText (const juce::String& text);

    /** A block whose length field says what it likes, with or without the closing zero: what a
    careless host or a cut-off file hands over. */
    juce::MemoryBlock withLengthField (const juce::MemoryBlock& text, std::int32_t lengthField, bool closedByZero);

    /** Why a block was refused. */
    enum class Refusal
    {
        none,
        noStateBlock,             // too short, another marker, or a length field of 0 or less
        tooLarge,                 // more text than maxTextBytes
        textNotUtf8,              // stray, missing or overlong UTF-8 sequences, surrogates, beyond U+10FFFF
        processingInstruction,    // a <?...?> after the XML declaration
        unterminatedHexReference, // a &#x... without its closing ';'
        declaresDtd,              // a document type or entity declaration
        tooDeep,                  // elements nested beyond the limit
        tooManyElements,
        tooManyAttributes, // on one element
        nameTooLong,       // of an element or an attribute
        notXml,            // text that is no well-formed XML document
        otherRoot,         // well-formed, but the state of something else
        notTakenBack       // a state, but what the instrument would save of it it could not take back (StateCodec)
    };

    /** Why a block was refused, in a few German words for the musician: "zu groß", "beschädigt", ... */
    juce::String germanReason (Refusal refusal);

    /** The most text a state may hold. The largest state the instrument writes carries two tuning
    texts of at most 1 MiB, which their escaped line ends and quotes can make up to six times as
    long in the XML; nothing else in a state comes near a kilobyte. */
    inline constexpr std::size_t maxTextBytes = 16 * 1024 * 1024;

    /** The limits on a state's structure; a state of the instrument has depth 2, a few dozen
    elements and at most five attributes on one. */
    inline constexpr int maxDepth = 32;
    inline constexpr std::size_t maxElements = 4096;
    inline constexpr std::size_t maxAttributes = 64;
    inline constexpr std::size_t maxNameBytes = 256;

    /** What read() made of a block. */
    struct Reading
    {
        std::unique_ptr<juce::XmlElement> state; // the root element; null when refused
        std::size_t numElements = 0;             // in the tree, when taken
        Refusal refusal = Refusal::none;
        juce::String reason; // why it was refused, in words for a message; empty when taken

        bool wasRefused() const noexcept { return refusal != Refusal::none; }
    };

    /** Checks the block and reads it as the framework would: the text is the smaller of the length
    field and the bytes after the header, up to its first zero byte. A UTF-8 byte-order mark
    before the text is skipped. A root element whose tag is not the given state type (letter case
    aside, as the framework compares it) is refused.

    The tree holds what the instrument reads of a state and nothing else (see StateNames): the
    root, under the state type's own spelling, with its header's attributes, and the root's
    children whose tags it knows (a parameter's, a piece's) with their known attributes. Other
    elements, other attributes and text are checked against the limits like all the rest and then
    left out: no name from outside becomes one of the framework's. */
    Reading read (const void* data, std::size_t numBytes, const juce::String& stateType);
} // namespace StateBlock
} // namespace processor
