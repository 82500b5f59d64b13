#pragma once

#include "processor/HostValues.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <array>

namespace plugin
{

/** A VST3 host's component handler as the host's edit interface: what the instrument hands the
    host on the host's own thread arrives as the host's begin, perform and end of an edit. Holds a
    reference to the handler for as long as it lives. */
class Vst3HostEdits final : public processor::HostValues::Edits
{
public:
    explicit Vst3HostEdits (Steinberg::Vst::IComponentHandler& handler);
    ~Vst3HostEdits() override;

    void beginEdit (std::size_t parameter) override;
    void performEdit (std::size_t parameter, float value) override;
    void endEdit (std::size_t parameter) override;

    /** The VST3 parameter ID the framework's wrapper gives a parameter: the hash of its ID,
        without the sign bit, which some hosts cannot take. */
    static Steinberg::Vst::ParamID idOf (const schluerf::Parameters::Info& parameter);

private:
    Steinberg::Vst::IComponentHandler& handler;
    std::array<Steinberg::Vst::ParamID, schluerf::Parameters::all.size()> ids{};

    JUCE_DECLARE_NON_COPYABLE (Vst3HostEdits)
};
} // namespace plugin
