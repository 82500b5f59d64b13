// The synthesiser renders its voices side by side in the voice bank's lanes. It must sound as its
// scalar reference does (each voice's own model, one after another) through everything a player
// does, and every note must start on its own sample, however close the events come.
#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/SchluerforgelProcessor.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

struct Synth
{
    // The short release and the length of 0.6 s let all notes die out before a performance is
    // over. A one-shot that starts in block 7 lasts about 113 blocks of 256 samples, well short of
    // the 400 blocks played.
    explicit Synth (processor::BurpSynthesiser::Rendering rendering,
                    int numVoices = processor::SchluerforgelProcessor::numVoices)
        : synth (rendering, numVoices)
    {
        settings.release = 0.05f;
        settings.length = 0.6f;
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    // Renders one block from silence. The settings go in before the events, so a change made to
    // the field between two calls holds from the first sample of the next block. The buffer is
    // cleared because the synthesiser adds to what is already there.
    juce::AudioBuffer<float> render (const juce::MidiBuffer& midi, int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        synth.setSettings (settings);
        synth.renderNextBlock (buffer, midi, 0, numSamples);
        return buffer;
    }

    // Counts the voices still held or fading. The comparison below uses it to scale its tolerance
    // and to check that both renderings free their voices in the same block.
    int numActiveVoices() const
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    schluerf::VoiceSettings settings;
    processor::BurpSynthesiser synth;
};

/** A few seconds of playing, block by block: what arrives at each block. */
using Performance = std::vector<juce::MidiBuffer>;

Performance chordsAndRuns()
{
    Performance blocks (400);
    // Twelve keys from 36 to 91, three samples apart, so that all of them start within the first
    // 34 samples. The velocity climbs from 0.3 to 0.85 to give each voice its own level.
    for (int i = 0; i < 12; ++i)
        blocks[0].addEvent (juce::MidiMessage::noteOn (1, 36 + 5 * i, 0.3f + 0.05f * static_cast<float> (i)), 3 * i);
    for (int i = 0; i < 12; ++i)
        blocks[60].addEvent (juce::MidiMessage::noteOff (1, 36 + 5 * i), 7 * i);
    for (int step = 0; step < 40; ++step) // a run over the keyboard, one note every 4 blocks
    {
        // The multiplier scatters the starts over the block: step 6 falls on sample 222, step 7 on
        // 259 % 256 = 3. The last note comes in block 236 and its release in block 238, which
        // leaves about 0.86 s of the 400 blocks for fading.
        blocks[static_cast<std::size_t> (80 + 4 * step)].addEvent (juce::MidiMessage::noteOn (2, 30 + 2 * step, 0.9f),
                                                                   (step * 37) % blockSize);
        blocks[static_cast<std::size_t> (82 + 4 * step)].addEvent (juce::MidiMessage::noteOff (2, 30 + 2 * step), 11);
    }
    return blocks;
}

Performance stealingWithWheels()
{
    Performance blocks (300);
    // Four notes go into each of blocks 0 to 9, spread over all 16 channels. Their offsets don't
    // rise steadily (note 4 is at sample 244, note 5 at 49), but the MIDI buffer sorts events by
    // position as they are added.
    for (int i = 0; i < 40; ++i) // more notes than voices: the oldest are taken over
        blocks[static_cast<std::size_t> (i / 4)].addEvent (juce::MidiMessage::noteOn (1 + i % 16, 24 + 2 * i, 0.7f),
                                                           (i * 61) % blockSize);
    // Wheel and controller move on channel 1 while the voices are being held. The remainders keep
    // both values in their MIDI range and make them jump: block 45 bends to 14895, block 50 to
    // 16550 % 16384 = 166.
    for (int block = 10; block < 120; block += 5)
    {
        blocks[static_cast<std::size_t> (block)].addEvent (juce::MidiMessage::pitchWheel (1, (block * 331) % 16384),
                                                           block % blockSize);
        blocks[static_cast<std::size_t> (block)].addEvent (juce::MidiMessage::controllerEvent (1, 1, (block * 7) % 128),
                                                           (block * 3) % blockSize);
    }
    // Addresses channel 1 only, so of the 40 notes it concerns keys 24, 56 and 88.
    blocks[150].addEvent (juce::MidiMessage::allNotesOff (1), 100);
    // Sends a release for every key that was pressed, including those whose voice has been taken
    // over or already released. Such late note-offs must leave both renderings in the same state.
    for (int i = 0; i < 40; ++i)
        blocks[160].addEvent (juce::MidiMessage::noteOff (1 + i % 16, 24 + 2 * i), 0);
    return blocks;
}

Performance oneShots()
{
    Performance blocks (400); // each burp runs its full length, whenever the key goes up
    for (int i = 0; i < 8; ++i)
    {
        // Each key goes up in the block after its start, while the burp of 0.6 s has more than 100
        // blocks to run. A rendering that obeyed the release would end far too early.
        blocks[static_cast<std::size_t> (i)].addEvent (juce::MidiMessage::noteOn (1, 60 + i, 1.0f), 17 * i);
        blocks[static_cast<std::size_t> (i + 1)].addEvent (juce::MidiMessage::noteOff (1, 60 + i), 5);
    }
    return blocks;
}

TEST (SynthLanes, SoundAsTheScalarReferenceThroughAPerformance)
{
    struct Case
    {
        const char* name;
        Performance (*performance)();
        bool oneShot;
        schluerf::Type type;
    };
    const Case cases[] = {
        { "chords and runs", chordsAndRuns, false, schluerf::Type::Bierbass },
        { "stealing with wheels", stealingWithWheels, false, schluerf::Type::Blubberer },
        { "one-shots", oneShots, true, schluerf::Type::Hickser },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Synth lanes (processor::BurpSynthesiser::Rendering::lanes);
        Synth reference (processor::BurpSynthesiser::Rendering::scalarReference);
        // Both synthesisers must get identical settings, as any difference here would show up as a
        // difference in sound.
        for (auto* synth : { &lanes, &reference })
        {
            synth->settings.oneShot = c.oneShot;
            synth->settings.type = c.type;
            synth->settings.fizz = 0.8f;
        }

        int block = 0;
        for (const auto& midi : c.performance())
        {
            // The mod wheel is part of the settings, so it is written there by hand before the
            // block is rendered. It therefore holds for the whole block and not from the event's
            // own sample, and the last of several events would win. A value of 70 becomes 70 / 127
            // = 0.55.
            for (auto* synth : { &lanes, &reference })
                for (const auto metadata : midi)
                    if (metadata.getMessage().isControllerOfType (1))
                        synth->settings.modWheel =
                            static_cast<float> (metadata.getMessage().getControllerValue()) / 127.0f;

            const auto expected = reference.render (midi);
            const auto actual = lanes.render (midi);

            // Each voice may differ from its reference by 1e-5; the sum of the voices sounding now
            // by at most that many times as much.
            const float tolerance = 1.0e-5f * static_cast<float> (std::max (1, reference.numActiveVoices()));
            // The assertion leaves the test at the first sample that is off, since later ones
            // would only repeat the message. With 12 voices sounding the tolerance is 1.2e-5; with
            // none it stays at 1e-5.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), tolerance)
                        << "block " << block << ", channel " << channel << ", sample " << i;
            // Equal sound isn't enough: a voice that faded to nothing but stayed taken would
            // change which voice the next note gets.
            ASSERT_EQ (lanes.numActiveVoices(), reference.numActiveVoices()) << "block " << block;
            ++block;
        }
        EXPECT_EQ (lanes.numActiveVoices(), 0) << "every note has ended";
    }
}

/** Notes a few samples apart: each starts on its own sample, as if it had been played alone. */
TEST (SynthLanes, NotesStartOnTheirOwnSampleHoweverCloseTheyCome)
{
    struct NoteOn
    {
        int block;
        int sample;
        int note;
    };
    struct Case
    {
        const char* name;
        std::vector<NoteOn> notes;
    };
    // Positions are given as block and sample. In the case across the boundary the notes lie at
    // samples 250 and 256 + 3 = 259, nine samples apart although two separate render calls deliver
    // them.
    const Case cases[] = {
        { "two, ten samples apart", { { 0, 10, 60 }, { 0, 20, 64 } } },
        { "two, thirty samples apart late in a block", { { 0, 200, 48 }, { 0, 230, 67 } } },
        { "three within a few samples", { { 0, 5, 40 }, { 0, 9, 52 }, { 0, 12, 76 } } },
        { "across a block boundary", { { 0, 250, 57 }, { 1, 3, 62 } } },
        { "same sample", { { 1, 100, 45 }, { 1, 100, 81 } } },
    };

    // Four blocks are 1024 samples, about 21 ms, so no note reaches its end and all of them
    // overlap.
    constexpr int numBlocks = 4;
    const auto play = [] (const std::vector<NoteOn>& notes)
    {
        // Every call builds a new synthesiser, so no voice carries anything over from an earlier
        // note. Four voices are enough for the largest case of three notes, and nothing is stolen.
        Synth synth (processor::BurpSynthesiser::Rendering::lanes, 4);
        juce::AudioBuffer<float> out (2, numBlocks * blockSize);
        for (int block = 0; block < numBlocks; ++block)
        {
            juce::MidiBuffer midi;
            for (const auto& n : notes)
                if (n.block == block)
                    midi.addEvent (juce::MidiMessage::noteOn (1, n.note, 0.8f), n.sample);
            const auto rendered = synth.render (midi);
            for (int channel = 0; channel < 2; ++channel)
                out.copyFrom (channel, block * blockSize, rendered, channel, 0, blockSize);
        }
        return out;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto together = play (c.notes);

        juce::AudioBuffer<float> alone (2, numBlocks * blockSize);
        alone.clear();
        // Plays each note by itself and sums the results. Of two notes sounding together at least
        // one sits in another voice than it had alone, so the sum only matches if a note sounds
        // the same in whichever voice it lands.
        for (const auto& n : c.notes)
        {
            const auto one = play ({ n });
            const int start = n.block * blockSize + n.sample;
            for (int channel = 0; channel < 2; ++channel)
            {
                // Both limits are exact: the stretch before the start must be true zeros, and the
                // very first sample of the note must already differ from zero. A start rounded to
                // a coarser step fails one of the two.
                EXPECT_EQ (one.getMagnitude (channel, 0, start), 0.0f) << "nothing before the note's sample";
                EXPECT_NE (one.getSample (channel, start), 0.0f) << "the note sounds from its sample on";
                alone.addFrom (channel, 0, one, channel, 0, one.getNumSamples());
            }
        }

        // The small tolerance covers rounding, as the voices may be added up in another order than
        // here.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < together.getNumSamples(); ++i)
                ASSERT_NEAR (together.getSample (channel, i), alone.getSample (channel, i), 1.0e-6f)
                    << "channel " << channel << ", sample " << i;
    }
}
} // namespace
