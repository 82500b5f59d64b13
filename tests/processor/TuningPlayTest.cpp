// Every key sounds at exactly its tuned pitch: scales from Scala files, keyboard mappings and MIDI
// Tuning Standard messages, played through the synthesiser and measured with the pitch
// estimator; and the tuning travels with the saved state.

#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"
#include "tests/support/PitchEstimate.h"
#include "tuning/TuningFromScale.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// The folder comes from a macro set by the build. JUCE returns an empty string for a file it can't
// read, so a missing file shows up later, as a tuning that doesn't parse or match.
juce::String shippedTuning (const char* fileName)
{
    return juce::File (SCHLUERFORGEL_TUNINGS).getChildFile (fileName).loadFileAsString();
}

// Builds a tuning from the texts of a scale and, if given, a keyboard mapping. An empty mapping
// text means no mapping at all and is passed on as a null pointer. Failures are reported with
// EXPECT because ASSERT would need a function without a return value.
schluerf::Tuning tuningOf (const juce::String& scaleText, const juce::String& mappingText = {})
{
    const auto scale = schluerf::parseScalaScale (scaleText.toStdString());
    EXPECT_TRUE (scale.ok()) << scale.error.message;

    std::optional<schluerf::KeyboardMapping> mapping;
    if (mappingText.isNotEmpty())
    {
        auto parsed = schluerf::parseKeyboardMapping (mappingText.toStdString());
        EXPECT_TRUE (parsed.ok()) << parsed.error.message;
        mapping = parsed.value;
    }

    const auto tuning = schluerf::tuningFromScale (*scale.value, mapping ? &*mapping : nullptr);
    EXPECT_TRUE (tuning.ok()) << tuning.error.message;
    // If the scale and mapping don't fit together, the failure has been reported above and the
    // caller goes on with a default tuning.
    return tuning.value.value_or (schluerf::Tuning{});
}

/** The synthesiser alone, at roughness 0 (no drift, no jitter), a held note that does not end. */
struct Synth
{
    // The length of 8 s outlasts the 2 s that are measured, so the pitch is taken from a steady
    // note. The settings are handed over once, here; changing the field afterwards has no effect
    // on the synthesiser.
    Synth()
    {
        settings.roughness = 0.0f;
        settings.length = 8.0f;
        synth.setCurrentPlaybackSampleRate (sampleRate);
        synth.setSettings (settings);
    }

    /** The left channel of `seconds` of sound, the events of `midi` at its start. */
    std::vector<float> play (const juce::MidiBuffer& midi, double seconds)
    {
        std::vector<float> out;
        // Only whole blocks are played: 2 s make 96000 / 480 = 200 blocks, and a remainder would
        // be dropped.
        const int numBlocks = static_cast<int> (seconds * sampleRate) / blockSize;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            // The events go into the first block only; repeating them would strike the key again
            // every 10 ms. The buffer has to be cleared each time because the voices add to it.
            synth.renderNextBlock (buffer, block == 0 ? midi : juce::MidiBuffer(), 0, blockSize);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }
        return out;
    }

    /** The fundamental of a key held alone, measured after its onset; nothing if it is silent.
        The system-exclusive messages of `before` reach the synthesiser first, as the processor
        hands them over. */
    std::optional<double> pitchOf (int key, const juce::MidiBuffer& before = {})
    {
        // Only system-exclusive messages, which begin with the byte F0, are handed over, and
        // others are skipped. This happens before the note-on, so the note starts at the new
        // pitch. The retuning stays in the synthesiser for later calls.
        for (const auto metadata : before)
            if (metadata.data[0] == 0xf0)
                synth.applyTuningMessage (metadata.data, metadata.numBytes);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, 0.8f), 1);
        const auto sound = play (midi, 2.0);
        // Channel 0 stands for all channels, and no tail is allowed. The short stretch played next
        // is thrown away, so that nothing of this key reaches the measurement of the next one.
        synth.allNotesOff (0, false);
        play ({}, 0.1);

        // Drops the first 0.4 s, or 19200 samples, in which the sound is still settling, and keeps
        // the remaining 1.6 s for the estimate.
        const std::vector<float> sustained (sound.begin() + static_cast<long> (0.4 * sampleRate), sound.end());
        return pitchestimate::estimateFundamental (sustained, sampleRate);
    }

    schluerf::VoiceSettings settings;
    processor::BurpSynthesiser synth;
};

// Takes the bytes between the start and end markers; JUCE adds F0 and F7 itself. The values are
// given as ints to spare a cast at each call and must fit in a byte.
juce::MidiMessage sysEx (std::initializer_list<int> body)
{
    std::vector<juce::uint8> bytes;
    for (auto byte : body)
        bytes.push_back (static_cast<juce::uint8> (byte));
    return juce::MidiMessage::createSysExMessage (bytes.data(), static_cast<int> (bytes.size()));
}
} // namespace

TEST (TuningPlay, EveryKeyOfAScaleSoundsAtItsTunedPitch)
{
    const struct
    {
        const char* name;
        schluerf::Tuning tuning;
    } cases[] = {
        { "19 equal steps from middle C", tuningOf (shippedTuning ("19-edo.scl")) },
        { "5-limit just intonation, A4 = 440 Hz",
          tuningOf (shippedTuning ("just-5-limit.scl"), shippedTuning ("a440.kbm")) },
        { "quarter-comma meantone, A4 = 440 Hz",
          tuningOf (shippedTuning ("meantone-quarter-comma.scl"), shippedTuning ("a440.kbm")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Synth synth;
        // The tuning is set before any note starts, as a note takes its pitch from it when the key
        // goes down.
        synth.synth.getBank().setTuning (c.tuning);

        double worstCents = 0.0;
        int worstKey = 0;
        // Steps of seven keys visit 13 keys from 24 to 108. As 7 and 12 share no divisor, all
        // twelve keys of the octave are covered, with C twice.
        for (int key = 24; key <= 108; key += 7)
        {
            SCOPED_TRACE (key);
            const auto expected = c.tuning.frequencyOf (key);
            const auto estimate = synth.pitchOf (key);
            ASSERT_TRUE (estimate.has_value()) << "no pitch found";

            const double cents = pitchestimate::centsBetween (*estimate, expected);
            // Two cents are about 0.5 Hz at 440 Hz. The limit is a ratio, so it is equally strict
            // for low and high keys.
            EXPECT_NEAR (cents, 0.0, 2.0) << "found " << *estimate << " Hz, tuned to " << expected << " Hz";
            // Compares by size but keeps the sign, so the printed line tells whether the worst key
            // is sharp or flat.
            if (std::abs (cents) > std::abs (worstCents))
            {
                worstCents = cents;
                worstKey = key;
            }
        }
        std::cout << "[          ] " << c.name << ": worst pitch error " << worstCents << " cents at key " << worstKey
                  << "\n";
    }
}

TEST (TuningPlay, AKeyTheMappingLeavesOutIsSilentAndTakesNoVoice)
{
    // A five-key mapping on a 12-note scale with the black keys left out.
    const juce::String mapping (
        "! white keys only\n12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n");
    // The twelve entries at the end of the mapping repeat from key 60 on, and x marks a key
    // without a pitch. Key 61 is entry 1 and key 66 is entry 6, both x; key 60 is entry 0 and
    // stays playable.
    const auto tuning = tuningOf (shippedTuning ("just-5-limit.scl"), mapping);
    ASSERT_FALSE (tuning.mapped[61]);
    ASSERT_TRUE (tuning.mapped[60]);

    Synth synth;
    synth.synth.getBank().setTuning (tuning);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 66, 1.0f), 0);
    const auto silent = synth.play (midi, 0.5);
    // Looks for the largest sample by absolute value, so a zero here means that every sample is
    // exactly zero, negative ones included.
    EXPECT_EQ (
        *std::max_element (silent.begin(), silent.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }),
        0.0f);
    // Silence alone could also come from a voice running at no level. Such a voice would be
    // missing for other notes or would have been stolen from one.
    for (int i = 0; i < synth.synth.getNumVoices(); ++i)
        EXPECT_FALSE (synth.synth.getVoice (i)->isVoiceActive());

    // A mapped key on the same synthesiser still sounds, so the silence before was due to the
    // mapping.
    EXPECT_TRUE (synth.pitchOf (60).has_value());
}

TEST (TuningPlay, ASingleNoteTuningChangeRetunesExactlyTheNamedKeys)
{
    Synth synth;

    // Real time, device 7F, program 0, two changes: key 60 to 61 and a half, key 64 to 63.
    juce::MidiBuffer retune;
    // After the count each change takes four bytes: the key, the semitone, and a fraction of 14
    // bits in two halves. The bytes 40 and 00 (hex) make 64 * 128 = 8192 of 16384, half a
    // semitone, so key 60 goes to 61.5.
    retune.addEvent (sysEx ({ 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 60, 61, 0x40, 0x00, 64, 63, 0x00, 0x00 }), 0);

    const auto key60 = synth.pitchOf (60, retune);
    ASSERT_TRUE (key60.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*key60, pitchestimate::noteToHz (61.5)), 0.0, 2.0);

    const struct
    {
        int key;
        // The expected pitch as a note number in equal temperament. Key 64 proves that the second
        // change was read too; keys 62 and 67 weren't named and must be where they were.
        double pitch;
    } after[] = { { 64, 63.0 }, { 62, 62.0 }, { 67, 67.0 } };
    for (const auto& c : after)
    {
        SCOPED_TRACE (c.key);
        const auto estimate = synth.pitchOf (c.key);
        ASSERT_TRUE (estimate.has_value());
        EXPECT_NEAR (pitchestimate::centsBetween (*estimate, pitchestimate::noteToHz (c.pitch)), 0.0, 2.0);
    }

    // A message with a wrong count changes nothing.
    juce::MidiBuffer broken;
    // The count promises three changes but only one follows. Had that one been applied, key 62
    // would sound at 70, which is 800 cents away.
    broken.addEvent (sysEx ({ 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x03, 62, 70, 0x00, 0x00 }), 0);
    const auto key62 = synth.pitchOf (62, broken);
    ASSERT_TRUE (key62.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*key62, pitchestimate::noteToHz (62.0)), 0.0, 2.0);
}

TEST (TuningPlay, TheProcessorRetunesOnTheMessagesSampleAndShowsIt)
{
    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    // Key 69 before the message, key 69 again after it, in one block.
    juce::MidiBuffer midi;
    // The three events lie at samples 5, 10 and 11, so the block has to be split at the message.
    // Applied at the block's start, it would give both notes pitch 70; applied at its end, both
    // would have 69. The second note uses another channel so that it stands beside the first on
    // the same key.
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 5);
    midi.addEvent (sysEx ({ 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 70, 0x00, 0x00 }), 10);
    midi.addEvent (juce::MidiMessage::noteOn (2, 69, 0.8f), 11);
    processor.processBlock (buffer, midi);

    std::vector<float> pitches;
    const auto& synth = processor.getSynthesiser();
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = dynamic_cast<const processor::BurpSynthVoice*> (synth.getVoice (i));
            voice->isVoiceActive())
            pitches.push_back (voice->getModel().state().pitch);
    // Which voice took which note doesn't matter here, so the pitches are put in order before they
    // are compared.
    std::sort (pitches.begin(), pitches.end());
    // Exactly two voices sound, and the older one has kept the pitch it started with: this
    // retuning applies to notes struck after it.
    EXPECT_EQ (pitches, (std::vector<float>{ 69.0f, 70.0f }));

    // The change made while rendering must also be visible in the state that is shown and saved,
    // for the named key only, and under a name that tells where the tuning came from.
    EXPECT_FLOAT_EQ (processor.getTuningState().getTuning().pitch[69], 70.0f);
    EXPECT_FLOAT_EQ (processor.getTuningState().getTuning().pitch[68], 68.0f);
    EXPECT_EQ (processor.getTuningState().getTuningName(), juce::String::fromUTF8 ("MIDI-Stimmung"));
}

TEST (TuningPlay, TheSavedStateKeepsTheTuningAsItsTexts)
{
    const auto scale = shippedTuning ("just-5-limit.scl");
    const auto mapping = shippedTuning ("a440.kbm");

    processor::SchluerforgelProcessor saved;
    ASSERT_TRUE (saved.getTuningState().setTuning (scale, mapping).wasOk());
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    processor::SchluerforgelProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // The texts must come back unchanged, character for character, and not as a scale rebuilt from
    // the pitches.
    EXPECT_EQ (reopened.getTuningState().getScaleText(), scale);
    EXPECT_EQ (reopened.getTuningState().getMappingText(), mapping);
    EXPECT_TRUE (reopened.getTuningState().getTuning() == saved.getTuningState().getTuning());
    // Guards the comparison above, which would also hold if both processors had stayed in equal
    // temperament.
    EXPECT_FALSE (reopened.getTuningState().getTuning().isEqualTemperament());
    EXPECT_EQ (reopened.getTuningState().getTuningName(), saved.getTuningState().getTuningName());

    // Back to equal temperament, saved and reopened: a state without a tuning plays in equal
    // temperament, whatever the instrument played before.
    saved.getTuningState().setEqualTemperament();
    saved.getStateInformation (state);
    // This instance still plays the just scale from before, so loading has to reset the tuning
    // actively; leaving it alone when the state holds none would fail here.
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (reopened.getTuningState().getTuning().isEqualTemperament());
    EXPECT_EQ (reopened.getTuningState().getTuningName(), processor::TuningState::equalTemperamentName());
}

TEST (TuningPlay, ATuningThatIsNotOneChangesNothing)
{
    processor::SchluerforgelProcessor processor;
    ASSERT_TRUE (processor.getTuningState().loadScale (shippedTuning ("19-edo.scl")).wasOk());
    // A copy, so it keeps the pitches of the valid tuning to compare with. That tuning isn't equal
    // temperament, so a fall back to the default after an error would be noticed as well.
    const auto before = processor.getTuningState().getTuning();
    const auto name = processor.getTuningState().getTuningName();

    const struct
    {
        const char* scale;
        const char* mapping;
        const char* says;
    } cases[] = {
        { "! bad\nkaputt\n2\n3/2\n0/1\n", "", "Zeile 5" },
        { "", "12\n0\n127\n60\n69\nhundert\n12\n", "Zeile 6" },
        { "leer\n", "", "Zeile" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.says);
        const auto result =
            processor.getTuningState().setTuning (juce::String::fromUTF8 (c.scale), juce::String::fromUTF8 (c.mapping));
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.says)) << result.getErrorMessage();
        // Pitches and name must both survive, so a text may only replace the tuning once it has
        // been fully accepted.
        EXPECT_TRUE (processor.getTuningState().getTuning() == before);
        EXPECT_EQ (processor.getTuningState().getTuningName(), name);
    }

    // A state whose texts are no tuning plays in equal temperament.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Opens a valid saved state, so that the scale text is the only thing wrong with the one
    // loaded below.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* tuning = xml->getChildByName ("TUNING");
    ASSERT_NE (tuning, nullptr);
    // The second line should be the number of notes, and a negative one can't be read as a scale.
    tuning->setAttribute ("scale", "kein\n-3\n");
    // Packs the altered XML into the binary form again, so that loading gets as far as the tuning
    // text.
    const auto damaged = processor::StateBlock::write (*xml);
    processor::SchluerforgelProcessor reopened;
    reopened.setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    EXPECT_TRUE (reopened.getTuningState().getTuning().isEqualTemperament());
}
