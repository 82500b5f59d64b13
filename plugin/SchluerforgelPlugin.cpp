#include "editor/SchluerforgelEditor.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{
/** The instrument as hosts and the standalone application load it: the processor with its
    window. */
class SchluerforgelPlugin final : public SchluerforgelProcessor
{
public:
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new SchluerforgelEditor (*this); }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SchluerforgelPlugin();
}
