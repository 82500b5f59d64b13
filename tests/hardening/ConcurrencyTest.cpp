// The editor works on the message thread while the audio thread renders: knobs move, keys of the
// on-screen keyboard go down and up, the host saves and restores the state. None of it may
// disturb the audio callback; built with ThreadSanitizer this test also shows that the two
// threads share nothing without synchronisation.
#include <gtest/gtest.h>

#include "processor/SchluerforgelProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
TEST (Concurrency, MessageThreadWorkWhileTheAudioThreadRenders)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr int rounds = 150;

    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MemoryBlock savedAtStart;
    processor.getStateInformation (savedAtStart);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocksRendered{ 0 };
    std::atomic<long> badSamples{ 0 };
    std::atomic<bool> heardSomething{ false };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);
            int block = 0;

            while (! stop.load())
            {
                if (block % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (2, 36 + block % 48, 0.9f), 0);
                if (block % 40 == 20)
                    midi.addEvent (juce::MidiMessage::allNotesOff (2), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 3);

                processor.processBlock (buffer, midi);
                midi.clear();

                for (int channel = 0; channel < 2; ++channel)
                {
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float s = buffer.getSample (channel, i);
                        if (! std::isfinite (s) || std::abs (s) > 1.0f)
                            badSamples.fetch_add (1);
                        else if (s != 0.0f)
                            heardSomething.store (true);
                    }
                }

                blocksRendered.store (++block);
            }
        });

    // The message thread: every knob, the on-screen keyboard, saving and restoring.
    auto& parameters = processor.getParameters();
    for (int round = 0; round < rounds; ++round)
    {
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (static_cast<float> ((round * 7 + i * 3) % 11) / 10.0f);

        const int note = 48 + round % 24;
        processor.getKeyboardState().noteOn (1, note, 0.8f);
        if (round % 3 == 0)
            processor.getKeyboardState().noteOff (1, note - 1, 0.0f);

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (round % 5 == 0 ? savedAtStart.getData() : state.getData(),
                                       static_cast<int> (round % 5 == 0 ? savedAtStart.getSize() : state.getSize()));

        // Let the audio thread get a few blocks in between.
        const int target = blocksRendered.load() + 2;
        while (blocksRendered.load() < target)
            std::this_thread::yield();
    }

    processor.getKeyboardState().allNotesOff (0);
    stop.store (true);
    audio.join();

    EXPECT_GE (blocksRendered.load(), 2 * rounds);
    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_TRUE (heardSomething.load());

    // The last restore of each cycle wins: a state saved afterwards reads back the same values.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    processor::SchluerforgelProcessor reloaded;
    reloaded.setStateInformation (finalState.getData(), static_cast<int> (finalState.getSize()));
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (reloaded.getParameters()[i]->getValue(), parameters[i]->getValue()) << parameters[i]->getName (20);
}
} // namespace
