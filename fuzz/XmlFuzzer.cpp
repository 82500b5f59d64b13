// libFuzzer target: arbitrary text read as a saved state's XML, as every door that takes a state
// reads it (a host's state, a state file, a sound in the sounds folder). The mutator also nests
// and repeats whole elements, so inputs grow towards the limits on depth, elements and size.
#include "processor/StateBlock.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>

extern "C" std::size_t LLVMFuzzerMutate (std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto block = processor::StateBlock::withText (juce::MemoryBlock (data, size));
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");

    // A refusal always says why; a state taken is a tree within the limits.
    if (reading.wasRefused() == reading.reason.isEmpty())
        std::abort();
    return 0;
}

namespace
{
/** An element of the text: from a '<' that opens a tag to the end of its matching close, or the
    tag alone when it closes itself. Found by counting, without recursion. */
bool findElement (const std::string& text, std::size_t seed, std::size_t& start, std::size_t& end)
{
    std::size_t open = text.find ('<', seed % (text.size() + 1));
    while (open != std::string::npos && open + 1 < text.size() &&
           (text[open + 1] == '/' || text[open + 1] == '?' || text[open + 1] == '!'))
        open = text.find ('<', open + 1);
    if (open == std::string::npos)
        return false;

    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const auto close = text.find ('>', i);
        if (close == std::string::npos)
            return false;
        if (text[i + 1] == '/')
            --depth;
        else if (text[close - 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!')
            ++depth;
        if (depth == 0)
        {
            start = open;
            end = close + 1;
            return true;
        }
        i = close;
    }
    return false;
}
} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                                unsigned int seed)
{
    std::string text (reinterpret_cast<const char*> (data), size);
    std::size_t start = 0, end = 0;
    if (seed % 4 != 0 || ! findElement (text, seed / 4, start, end))
        return LLVMFuzzerMutate (data, size, maxSize);

    const auto element = text.substr (start, end - start);
    const auto times = std::size_t (1) << ((seed / 16) % 12);
    std::string grown;
    if ((seed / 8) % 2 == 0)
    {
        // Repeated in place: many siblings.
        for (std::size_t i = 0; i < times && grown.size() + text.size() < maxSize; ++i)
            grown += element;
        text.replace (start, end - start, grown);
    }
    else
    {
        // Nested inside itself: an element whose tag wraps it again and again.
        const auto nameEnd = text.find_first_of (" />", start + 1);
        const auto name = text.substr (start + 1, nameEnd - start - 1);
        std::string opening, closing;
        for (std::size_t i = 0; i < times && (opening.size() + closing.size()) * 2 + text.size() < maxSize; ++i)
        {
            opening += "<" + name + ">";
            closing += "</" + name + ">";
        }
        text.replace (start, end - start, opening + element + closing);
    }

    const auto newSize = std::min (text.size(), maxSize);
    std::memcpy (data, text.data(), newSize);
    return newSize;
}
