#include "plugin/Vst3HostEdits.h"

namespace plugin
{

Vst3HostEdits::Vst3HostEdits (Steinberg::Vst::IComponentHandler& componentHandler)
    : handler (componentHandler)
{
    handler.addRef();
    for (std::size_t i = 0; i < ids.size(); ++i)
        ids[i] = idOf (*schluerf::Parameters::all[i]);
}

Vst3HostEdits::~Vst3HostEdits()
{
    handler.release();
}

Steinberg::Vst::ParamID Vst3HostEdits::idOf (const schluerf::Parameters::Info& parameter)
{
    // As the wrapper makes them with its default settings (the parameters' own IDs, compatible
    // with hosts that take no negative IDs).
    const auto hash = static_cast<Steinberg::Vst::ParamID> (juce::String (parameter.id).hashCode());
    return hash & ~(Steinberg::Vst::ParamID (1) << 31);
}

void Vst3HostEdits::beginEdit (std::size_t parameter)
{
    handler.beginEdit (ids[parameter]);
}

void Vst3HostEdits::performEdit (std::size_t parameter, float value)
{
    handler.performEdit (ids[parameter], static_cast<Steinberg::Vst::ParamValue> (value));
}

void Vst3HostEdits::endEdit (std::size_t parameter)
{
    handler.endEdit (ids[parameter]);
}
} // namespace plugin
