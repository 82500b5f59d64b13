#include "tools/render/SavedState.h"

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

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return juce::Result::fail (path + " is not a saved state of this instrument (no state block found)");

    if (! xml->hasTagName (stateType.toString()))
        return juce::Result::fail (path + " is not a saved state of this instrument (it holds <" + xml->getTagName() +
                                   ">, not <" + stateType.toString() + ">)");

    return juce::Result::ok();
}
} // namespace SavedState
