#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

/** The block a saved state travels in between the instrument and its host, the standalone
    application's settings file or a state file: the framework's binary header (its marker "VC2!"
    and the length of the text, both as little-endian 32-bit numbers) around the state's XML on
    one line, closed by a zero byte.

    Every block that comes from outside passes read() before any of it reaches the framework's
    XML reader, which can loop forever or read past the end of its buffer on some malformed text. */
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
    textNotUtf8,              // stray, missing or overlong UTF-8 sequences, surrogates, beyond U+10FFFF
    processingInstruction,    // a <?...?> after the XML declaration
    unterminatedHexReference, // a &#x... without its closing ';'
    notXml,                   // text the XML reader does not take as a document
    otherRoot                 // well-formed, but the state of something else
};

/** What read() made of a block. */
struct Reading
{
    std::unique_ptr<juce::XmlElement> state; // the root element; null when refused
    Refusal refusal = Refusal::none;
    juce::String reason; // why it was refused, in words for a message; empty when taken

    bool wasRefused() const noexcept { return refusal != Refusal::none; }
};

/** Checks the block and, only when the framework's XML reader can take its text safely, reads
    it as the framework does: the text is the smaller of the length field and the bytes after
    the header, up to its first zero byte. A root element whose tag is not the given state type
    (letter case aside, as the framework compares it) is refused. */
Reading read (const void* data, std::size_t numBytes, const juce::String& stateType);
} // namespace StateBlock
