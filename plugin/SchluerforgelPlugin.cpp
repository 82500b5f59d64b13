#include "editor/SchluerforgelEditor.h"
#include "plugin/Vst3HostEdits.h"
#include "processor/SchluerforgelProcessor.h"

#include <memory>

namespace
{
/** The instrument as hosts and the standalone application load it: the processor with its
    window, and, in a VST3 host, the host's edit interface for the values. */
class SchluerforgelPlugin final
    : public processor::SchluerforgelProcessor
    , public juce::VST3ClientExtensions
{
public:
    ~SchluerforgelPlugin() override { getHostValues().setEdits (nullptr); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new editor::SchluerforgelEditor (*this); }

    void setIComponentHandler (Steinberg::FUnknown* handler) override
    {
        // The wrapper hands over its edit controller's component handler, which is an
        // IComponentHandler (the wrapper keeps it as one): no interface query is needed, and
        // none of the SDK's interface IDs, which only the VST3 build defines.
        getHostValues().setEdits (nullptr);
        hostEdits.reset();
        if (handler == nullptr)
            return;

        hostEdits =
            std::make_unique<plugin::Vst3HostEdits> (*static_cast<Steinberg::Vst::IComponentHandler*> (handler));
        getHostValues().setEdits (hostEdits.get());
    }

private:
    std::unique_ptr<plugin::Vst3HostEdits> hostEdits;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SchluerforgelPlugin();
}
