/*
 * Loads a saved state in two stages, first reading the file with a size limit and then checking
 * its bytes as a state block, and turns a failure of either into a message that names the path.
 */
#include "tools/render/SavedState.h"

#include "processor/RegularFile.h"
#include "processor/StateBlock.h"

namespace render
{

namespace SavedState
{
    // The block is not cleared when the second stage refuses it, so callers should use its
    // contents only after an ok result.
    juce::Result load (const juce::File& file, const juce::Identifier& stateType, juce::MemoryBlock& block)
    {
        const auto path = file.getFullPathName();

        // A state file is a block: the header, the text and its closing zero.
        constexpr auto maxBytes = processor::StateBlock::maxTextBytes + 9;
        // Each problem returns from its own case, so the check below runs only after a successful
        // read.
        switch (processor::RegularFile::read (file, maxBytes, block))
        {
            case processor::RegularFile::Problem::none:
                break;
            case processor::RegularFile::Problem::folder:
                return juce::Result::fail ("cannot read the state file " + path + ": it is a directory");
            case processor::RegularFile::Problem::missing:
                return juce::Result::fail ("cannot find the state file " + path);
            case processor::RegularFile::Problem::notRegular:
                return juce::Result::fail ("cannot read the state file " + path +
                                           ": it is not a regular file (a pipe or a device)");
            case processor::RegularFile::Problem::tooBig:
                return juce::Result::fail ("cannot read the state file " + path + ": it is larger than " +
                                           juce::String (maxBytes) + " bytes, which no state is");
            case processor::RegularFile::Problem::unreadable:
                return juce::Result::fail ("cannot read the state file " + path);
        }

        // The same checks as the instrument's own: a block it would refuse never reaches the XML reader.
        const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), stateType.toString());

        // The reason from the check is passed on, so the user learns why the file was refused.
        if (reading.wasRefused())
            return juce::Result::fail (path + " is not a saved state of this instrument (" + reading.reason + ")");

        return juce::Result::ok();
    }
} // namespace SavedState
} // namespace render
