// The framework-free instrument reads expression and MPE zones as the plug-in's MPE input does:
// long streams of random controllers (registered and non-registered parameters, configuration
// messages of every size on every channel, bend ranges, data entry fine values), wheels, pressure,
// aftertouch and notes, and after every message the same expression on every channel and key, and
// the same zone behind every master channel's sustain pedal.

#include "synth/KeyExpression.h"
#include "processor/MpeInput.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
/** The same numbers on every machine: a 32-bit linear congruential generator. */
struct Numbers
{
    std::uint32_t state;

    int upTo (int count)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int> ((state >> 8) % static_cast<std::uint32_t> (count));
    }
};

/** A message an MPE controller or a confused sender may send. */
juce::MidiMessage randomMessage (Numbers& numbers)
{
    // The master channels and the first members most often.
    static constexpr int channels[] = { 1, 1, 1, 16, 16, 16, 2, 3, 4, 8, 9, 13, 14, 15, 5, 10 };
    const int channel = channels[numbers.upTo (16)];
    const int key = 40 + numbers.upTo (40);
    const int small = numbers.upTo (4) == 0 ? numbers.upTo (128) : numbers.upTo (17);

    switch (numbers.upTo (14))
    {
        case 0:
            return juce::MidiMessage::controllerEvent (channel, 101, numbers.upTo (3) == 0 ? 1 : 0);
        case 1:
            return juce::MidiMessage::controllerEvent (channel, 100, numbers.upTo (2) == 0 ? 6 : numbers.upTo (3));
        case 2:
            return juce::MidiMessage::controllerEvent (channel, 99, 0);
        case 3:
            return juce::MidiMessage::controllerEvent (channel, 98, 6);
        case 4:
        case 5:
            return juce::MidiMessage::controllerEvent (channel, 6, small);
        case 6:
            return juce::MidiMessage::controllerEvent (channel, 38, numbers.upTo (128));
        case 7:
            return juce::MidiMessage::controllerEvent (channel, 74, numbers.upTo (128));
        case 8:
            return juce::MidiMessage::controllerEvent (channel, numbers.upTo (8) == 0 ? 121 : 7, 0);
        case 9:
            return juce::MidiMessage::pitchWheel (channel, numbers.upTo (16384));
        case 10:
            return juce::MidiMessage::channelPressureChange (channel, numbers.upTo (128));
        case 11:
            return juce::MidiMessage::aftertouchChange (channel, key, numbers.upTo (128));
        case 12:
            return juce::MidiMessage::noteOn (channel, key, static_cast<juce::uint8> (1 + numbers.upTo (127)));
        default:
            return juce::MidiMessage::noteOff (channel, key);
    }
}

TEST (KeyExpression, ReadsEveryMessageAsThePluginsMpeInput)
{
    for (std::uint32_t seed : { 1u, 7u, 2027u, 31337u })
    {
        Numbers numbers{ seed };
        processor::MpeInput plugin;
        schluerf::KeyExpression framework;
        int zoneChanges = 0;

        for (int step = 0; step < 20000; ++step)
        {
            const auto message = randomMessage (numbers);
            const bool pluginMoves = plugin.process (message);
            const bool frameworkMoves = framework.process (message.getRawData(), message.getRawDataSize());
            ASSERT_EQ (pluginMoves, frameworkMoves)
                << "seed " << seed << ", step " << step << ": " << message.getDescription();
            ASSERT_EQ (plugin.isActive(), framework.getZones().isActive()) << "seed " << seed << ", step " << step;
            zoneChanges += plugin.isActive() ? 1 : 0;

            for (int channel = 1; channel <= 16; ++channel)
            {
                for (const int key : { 40, 52, 79 })
                {
                    const auto expected = plugin.expressionOf (channel, key);
                    const auto actual = framework.expressionOf (channel, key);
                    ASSERT_EQ (expected.bend, actual.bend) << "seed " << seed << ", step " << step << ", channel "
                                                           << channel << ": " << message.getDescription();
                    ASSERT_EQ (expected.pressure, actual.pressure) << "seed " << seed << ", step " << step;
                    ASSERT_EQ (expected.timbre, actual.timbre) << "seed " << seed << ", step " << step;
                }

                const auto members = plugin.membersMasteredBy (channel);
                int first = 0;
                int last = -1;
                const bool masters = framework.getZones().membersMasteredBy (channel, first, last);
                ASSERT_EQ (! members.isEmpty(), masters) << "seed " << seed << ", step " << step;
                if (masters)
                {
                    ASSERT_EQ (members.getStart(), first);
                    ASSERT_EQ (members.getEnd(), last + 1);
                }
            }
        }

        // The stream made zones and took them away again.
        EXPECT_GT (zoneChanges, 1000) << "seed " << seed;
        EXPECT_LT (zoneChanges, 20000) << "seed " << seed;
    }
}
} // namespace
