#include "tools/render/SavedState.h"

#include "processor/StateBlock.h"

namespace SavedState
{
juce::Result load (const juce::File& file, const juce::Identifier& stateType, juce::MemoryBlock& block)
{
    const auto path = file.getFullPathName();

    if (file.isDirectory())
        return juce::Result::fail ("cannot read the state file " + path + ": it is a directory");

    if (! file.existsAsFile())
        return juce::Result::fail ("cannot find the state file " + path);

    block.reset();

    if (! file.loadFileAsData (block))
        return juce::Result::fail ("cannot read the state file " + path);

    // The same checks as the instrument's own: a block it would refuse never reaches the XML reader.
    const auto reading = StateBlock::read (block.getData(), block.getSize(), stateType.toString());

    if (reading.wasRefused())
        return juce::Result::fail (path + " is not a saved state of this instrument (" + reading.reason + ")");

    return juce::Result::ok();
}
} // namespace SavedState
