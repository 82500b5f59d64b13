// The synthesiser steals voices without allocating, and still by the framework's rule: played
// the same notes, it gives every note to the same voice as the framework's synthesiser does.
#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/SchluerforgelProcessor.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;

/** The instrument's synthesiser, but stealing by the framework's own version of the rule. */
struct FrameworkStealing : processor::BurpSynthesiser
{
    // Only the choice of the voice to steal is swapped; all else is inherited, so a difference
    // between the two instruments can come from that choice alone.
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int channel, int note) const override
    {
        return juce::Synthesiser::findVoiceToSteal (sound, channel, note);
    }
};

template <typename SynthType>
struct Instrument
{
    Instrument() { synth.setCurrentPlaybackSampleRate (sampleRate); }

    std::vector<int> notesPerVoice() const
    {
        std::vector<int> notes;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            notes.push_back (synth.getVoice (i)->getCurrentlyPlayingNote());
        return notes;
    }

    // Declared before the synth, so it is destroyed after it and outlives the voices that were
    // given these settings.
    schluerf::VoiceSettings settings;
    SynthType synth;
};

TEST (VoiceStealing, EveryNoteGoesToTheVoiceTheFrameworkWouldChoose)
{
    Instrument<FrameworkStealing> framework;
    Instrument<processor::BurpSynthesiser> ours;
    for (auto* instrument : { &framework.settings, &ours.settings })
    {
        instrument->release = 0.05f;
        instrument->length = 0.5f;
    }
    framework.synth.setSettings (framework.settings);
    ours.synth.setSettings (ours.settings);

    // The fixed seed repeats the same 3000 events on each run, so a failing event number can be
    // reproduced.
    juce::Random random (20240611);
    juce::AudioBuffer<float> buffer (2, 64);
    int steals = 0;

    for (int event = 0; event < 3000; ++event)
    {
        const int channel = 1 + random.nextInt (3);
        const int note = 20 + random.nextInt (80);
        const int what = random.nextInt (100);

        const auto before = framework.notesPerVoice();
        // An idle voice reports a negative note. This is read before the event, since a note-on
        // changes the voices.
        const bool allBusy = std::none_of (before.begin(), before.end(), [] (int n) { return n < 0; });

        // The random draws are made outside, so both synthesisers get the identical event: 60 in
        // 100 are note-ons, 30 note-offs, 5 pedal moves and 5 rendered blocks.
        const auto play = [&] (juce::Synthesiser& synth)
        {
            if (what < 60)
                synth.noteOn (channel, note, 0.8f);
            else if (what < 90)
                synth.noteOff (channel, note, 0.0f, true);
            else if (what < 95)
                synth.handleSustainPedal (channel, what % 2 == 0);
            else
            {
                // Voices add to what the buffer holds, so it is emptied first.
                buffer.clear();
                synth.renderNextBlock (buffer, juce::MidiBuffer(), 0, buffer.getNumSamples());
            }
        };

        play (framework.synth);
        play (ours.synth);
        if (allBusy && what < 60)
            ++steals;

        // Stops at the first difference, because from there on the two would steal from different
        // states.
        ASSERT_EQ (ours.notesPerVoice(), framework.notesPerVoice()) << "after event " << event;
    }

    EXPECT_GT (steals, 100) << "the sequence kept the voices busy enough to steal";
}
} // namespace
