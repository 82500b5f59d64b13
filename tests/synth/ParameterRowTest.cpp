// The framework-free instrument's parameters hold, value for value, what the plug-in's processor
// plays: at the defaults, after every program, and after any value a host sets (inside the range,
// beyond its ends, between its steps), so the web page's knobs sound as the plug-in's.

#include "synth/ParameterRow.h"
#include "processor/SchluerforgelProcessor.h"
#include "tests/synth/RenderPaths.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
float playedValue (processor::SchluerforgelProcessor& processor, int index)
{
    return processor.getValueTreeState().getRawParameterValue (schluerf::ParameterRow::id (index))->load();
}

TEST (ParameterRow, EveryProgramHoldsThePluginsValues)
{
    for (int program = 0; program < schluerf::ParameterRow::programCount(); ++program)
    {
        processor::SchluerforgelProcessor processor;
        processor.setCurrentProgram (program);
        const auto row = synthtest::rowOfProgram (program);

        for (int i = 0; i < schluerf::ParameterRow::count(); ++i)
            EXPECT_EQ (row.get (i), playedValue (processor, i))
                << "program " << program << ", " << schluerf::ParameterRow::id (i);
    }
}

TEST (ParameterRow, HostSetValuesLandWhereThePluginsDo)
{
    processor::SchluerforgelProcessor processor;
    schluerf::ParameterRow row;
    std::mt19937 random (20261218u);

    for (int n = 0; n < 20000; ++n)
    {
        const int i = static_cast<int> (random() % static_cast<unsigned> (schluerf::ParameterRow::count()));
        const float low = schluerf::ParameterRow::minimum (i);
        const float high = schluerf::ParameterRow::maximum (i);
        const float margin = 0.1f * (high - low);
        const float value = std::uniform_real_distribution<float> (low - margin, high + margin) (random);

        synthtest::setProcessorParameter (processor, schluerf::ParameterRow::id (i), value);
        row.set (i, value);
        ASSERT_EQ (row.get (i), playedValue (processor, i)) << schluerf::ParameterRow::id (i) << " set to " << value;
    }
}
} // namespace
