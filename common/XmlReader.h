#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace schluerf
{

/** How much XML the instrument takes from outside (a host's saved state, a sound file, a state
    file). Each is far above anything the instrument writes itself: a state holds a root with a
    few attributes and a few dozen children on one level, two tuning texts of at most 1 MiB each
    among its attribute values. */
struct XmlLimits
{
    /** Elements inside one another, the root counting as 1. */
    int maxDepth = 32;

    /** Elements in the whole document. */
    std::size_t maxElements = 4096;

    /** Attributes on one element. */
    std::size_t maxAttributes = 64;

    /** Bytes in the name of an element or an attribute. */
    std::size_t maxNameBytes = 256;
};

/** Why a text was not taken as XML. */
enum class XmlProblem
{
    none,
    notXml,                   // not well-formed: an element left open, a stray '<', a bad name, ...
    declaresDtd,              // a document type declaration, with or without entities
    processingInstruction,    // a <?...?> other than the XML declaration at the very start
    unterminatedHexReference, // a &#x... without its closing ';'
    tooDeep,
    tooManyElements,
    tooManyAttributes,
    nameTooLong
};

/** What the reader hands over, in document order. */
class XmlHandler
{
public:
    virtual ~XmlHandler() = default;

    virtual void startElement (std::string_view name) = 0;

    /** An attribute of the element started last, its value with every reference replaced. An
        attribute named twice on one element is handed over the first time only. */
    virtual void attribute (std::string_view name, std::string&& value) = 0;

    virtual void endElement() = 0;

    /** Character data between tags (references replaced, CDATA sections included) that holds
        more than white space. */
    virtual void text (std::string&& value) = 0;
};

struct XmlReading
{
    XmlProblem problem = XmlProblem::none;
    std::string reason; // in words, for a message; empty when taken
};

/** Reads one XML document in a single pass, without recursion, in time linear in its length.
    The limits are checked as the reader meets the structure, before the handler sees the element
    that would break them; after a refusal the handler may hold part of the document, which the
    caller throws away.

    The text must be valid UTF-8 already. A UTF-8 byte-order mark at the start is skipped. Taken:
    the XML declaration, comments, CDATA sections, the five named references (in any letter case,
    as the framework's reader takes them) and numeric character references. Refused: a document
    type declaration (the instrument never writes one, and entities are how a few bytes become
    gigabytes), other processing instructions, unknown references. Whatever follows the root
    element's end is ignored. */
XmlReading readXml (std::string_view text, const XmlLimits& limits, XmlHandler& handler);

} // namespace schluerf
