/*
 * Plays notes on a small synthesiser and checks panning, release, pitch wheel, seeding, voice
 * freeing and settings, both in the rendered samples and in the state of the voice's model. The
 * helper keeps the settings in a field and hands them over before each note, message or block, so
 * a test changes the field and the next call picks it up. With one voice by default, successive
 * notes land on the same voice, which the tests then inspect. Most notes pass through the
 * synthesiser; the panning test starts its notes on the voice directly.
 */
#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;

/** A synthesiser with burp voices, as the processor builds it, but without reverb and
        output stage, so the voices' own output can be looked at. */
struct SmallSynth
{
    explicit SmallSynth (int numVoices = 1)
        : synth (processor::BurpSynthesiser::Rendering::lanes, numVoices)
    {
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    // The index must name an existing voice, as the result of the cast is dereferenced at once.
    processor::BurpSynthVoice& voice (int index = 0)
    {
        return *dynamic_cast<processor::BurpSynthVoice*> (synth.getVoice (index));
    }

    // Passes no events, so it only carries on with notes that were started before. One channel
    // gives the mono path, two the panned one.
    juce::AudioBuffer<float> render (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        buffer.clear();
        synth.setSettings (settings);
        synth.renderNextBlock (buffer, juce::MidiBuffer(), 0, numSamples);
        return buffer;
    }

    /** Plays one message, at the start of a one-sample block. */
    void send (const juce::MidiMessage& message)
    {
        // The sound of this one sample is dropped, so the buffer needs no clearing. The
        // synthesiser still moves on by one sample with each message.
        juce::AudioBuffer<float> buffer (2, 1);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        synth.setSettings (settings);
        synth.renderNextBlock (buffer, midi, 0, 1);
    }

    void noteOn (int note, float velocity = 0.8f)
    {
        // The settings have to arrive before the note, because a voice latches its play mode when
        // it starts.
        synth.setSettings (settings);
        synth.noteOn (1, note, velocity);
    }

    schluerf::VoiceSettings settings;
    processor::BurpSynthesiser synth;
};
} // namespace

TEST (SynthVoice, PansEqualPowerByKey)
{
    struct Case
    {
        int note;
        // The pan angle: a quarter of pi is the middle, smaller is left, larger is right.
        float theta;
    };
    const float quarterPi = juce::MathConstants<float>::pi / 4.0f;
    // The angle moves by up to 35 % over 48 keys either side of key 60 and stays there beyond. Key
    // 84 is 24 / 48 = 0.5 of the way, giving a factor of 1.175; keys 0 and 12 share the left
    // limit, keys 108 and 127 the right one.
    const Case cases[] = {
        { 60, quarterPi },          { 0, 0.65f * quarterPi },   { 12, 0.65f * quarterPi },
        { 108, 1.35f * quarterPi }, { 127, 1.35f * quarterPi }, { 84, quarterPi * (1.0f + 0.35f * 0.5f) },
    };

    SmallSynth synth;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        synth.voice().startNote (c.note, 0.8f, nullptr, 8192);
        // The root of two makes up for the cosine of the middle angle, so key 60 comes out at 0.42
        // on both sides. As the squares of sine and cosine add up to one, the total power is the
        // same for every key.
        EXPECT_NEAR (synth.voice().getGainLeft(), std::cos (c.theta) * std::sqrt (2.0f) * 0.42f, 1.0e-6f);
        EXPECT_NEAR (synth.voice().getGainRight(), std::sin (c.theta) * std::sqrt (2.0f) * 0.42f, 1.0e-6f);
    }

    synth.voice().startNote (60, 0.8f, nullptr, 8192);
    EXPECT_FLOAT_EQ (synth.voice().getGainLeft(), 0.42f);
    EXPECT_FLOAT_EQ (synth.voice().getGainRight(), 0.42f);
}

TEST (SynthVoice, StereoIsPannedAndMonoSitsInTheMiddle)
{
    SmallSynth stereo, mono;
    stereo.noteOn (100);
    mono.noteOn (100);
    const auto panned = stereo.render (4800);
    // Both synthesisers are fresh and play the same key, so their voices produce the same signal
    // and only the gains differ.
    const auto centre = mono.render (4800, 1);

    const float gainLeft = stereo.voice().getGainLeft();
    const float gainRight = stereo.voice().getGainRight();
    ASSERT_LT (gainLeft, gainRight); // a high key sits right of centre

    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        // Dividing by the left gain recovers the voice's signal before panning, from which the
        // right and the mono channel are predicted. At key 100 the gains are about 0.31 and 0.50.
        const float s = panned.getSample (0, i) / gainLeft;
        EXPECT_NEAR (panned.getSample (1, i), gainRight * s, 1.0e-6f);
        EXPECT_NEAR (centre.getSample (0, i), 0.42f * s, 1.0e-6f);
        peak = std::max (peak, std::abs (s));
    }
    // Without this the comparisons above would also pass on silence.
    EXPECT_GT (peak, 0.05f);
}

TEST (SynthVoice, KeyReleaseFadesInHeldModeButNotInOneShotMode)
{
    for (const bool oneShot : { false, true })
    {
        SCOPED_TRACE (oneShot ? "one-shot" : "held");
        SmallSynth synth;
        synth.settings.oneShot = oneShot;
        synth.settings.length = 1.0f;
        synth.noteOn (60);
        synth.render (480); // 10 ms: released while the attack is still rising
        // The last argument allows a tail, so the held note goes into its release while the
        // one-shot takes no notice.
        synth.synth.noteOff (1, 60, 0.0f, true);

        EXPECT_EQ (synth.voice().getModel().state().releasing, ! oneShot);

        // 1 s later: a held note has faded, a one-shot burp of 1 s still sounds.
        synth.render (48000);
        // The note is now 1.01 s old, so the one-shot has passed its length of 1 s and is active
        // only through its release.
        EXPECT_EQ (synth.voice().isVoiceActive(), oneShot);

        // A one-shot burp ends by itself after its length and the release.
        synth.render (96000);
        EXPECT_FALSE (synth.voice().isVoiceActive());
    }
}

TEST (SynthVoice, PitchWheelBendsTwoSemitones)
{
    // The bend is (position - 8192) / 8192 * 2 semitones. The top position gives 8191 / 8192 * 2 =
    // 1.99976, just short of two; 12288 gives exactly one.
    const std::pair<int, float> cases[] = { { 8192, 0.0f }, { 0, -2.0f }, { 16383, 1.99976f }, { 12288, 1.0f } };

    SmallSynth synth;
    for (const auto& [position, semitones] : cases)
    {
        SCOPED_TRACE (position);
        // A note starts with the wheel where it stands, and follows it.
        synth.send (juce::MidiMessage::pitchWheel (1, position));
        synth.send (juce::MidiMessage::noteOn (1, 60, 1.0f));
        EXPECT_NEAR (synth.voice().getModel().state().pitchBend, semitones, 1.0e-5f);

        synth.send (juce::MidiMessage::pitchWheel (1, 8192));
        EXPECT_EQ (synth.voice().getModel().state().pitchBend, 0.0f);
        synth.send (juce::MidiMessage::pitchWheel (1, position));
        EXPECT_NEAR (synth.voice().getModel().state().pitchBend, semitones, 1.0e-5f);

        // The wheel of another channel leaves it alone.
        synth.send (juce::MidiMessage::pitchWheel (2, 0));
        EXPECT_NEAR (synth.voice().getModel().state().pitchBend, semitones, 1.0e-5f);
        synth.send (juce::MidiMessage::noteOff (1, 60));
        // Puts channel 2 back in the middle, so that the next round starts from the same wheel
        // position there.
        synth.send (juce::MidiMessage::pitchWheel (2, 8192));
    }
}

TEST (SynthVoice, FreshVoicesOnTheSameNoteSoundAlikeAndLaterNotesDiffer)
{
    SmallSynth a, b;
    a.noteOn (55);
    b.noteOn (55);
    const auto first = a.render (9600);
    const auto same = b.render (9600);
    // Bit-for-bit equality holds only if the seed depends on nothing but the voice's history and
    // the note, not on time or a shared generator.
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (first.getSample (0, i), same.getSample (0, i)) << "sample " << i;

    // The second note on a voice is seeded differently.
    a.synth.noteOff (1, 55, 0.0f, false);
    // Releasing without a tail has freed the only voice, so this note starts on it again instead
    // of stealing it.
    a.noteOn (55);
    const auto second = a.render (9600);
    int differing = 0;
    for (int i = 0; i < 9600; ++i)
        differing += first.getSample (0, i) != second.getSample (0, i) ? 1 : 0;
    // Some samples may coincide by chance, hence 9000 of 9600 and not all.
    EXPECT_GT (differing, 9000);
}

TEST (SynthVoice, VoiceThatEndsMidBlockFreesItselfAndStopsAdding)
{
    SmallSynth synth;
    synth.settings.length = 0.2f;
    synth.settings.oneShot = true;
    synth.noteOn (60);

    // The burp ends after its 0.2 s plus a release with a 0.1 s time constant: within 2 s.
    const int numSamples = 96000;
    // The whole life of the burp lies within one render call, so the voice must notice its end
    // partway through the block and not at a block's edge.
    const auto buffer = synth.render (numSamples);

    EXPECT_FALSE (synth.voice().isVoiceActive());
    EXPECT_EQ (synth.voice().getCurrentlyPlayingNote(), -1);

    int lastNonZero = -1;
    for (int i = 0; i < numSamples; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            lastNonZero = i;

    // It ended well inside the block and added nothing after its last sample.
    EXPECT_GT (lastNonZero, static_cast<int> (0.2 * sampleRate));
    // The limits are samples 9600 and 91200: later than the length alone, as the release follows,
    // and at least 0.1 s before the block ends.
    EXPECT_LT (lastNonZero, numSamples - 4800);
}

TEST (SynthVoice, StopWithoutTailOffFreesAtOnce)
{
    SmallSynth synth;
    synth.noteOn (60);
    synth.render (256);
    synth.synth.noteOff (1, 60, 0.0f, false);
    EXPECT_FALSE (synth.voice().isVoiceActive());
    // The model must be stopped as well as the voice's note cleared; otherwise the next block
    // could still carry sound.
    EXPECT_FALSE (synth.voice().getModel().state().active);

    const auto after = synth.render (256);
    EXPECT_EQ (after.getMagnitude (0, 256), 0.0f);
}

TEST (SynthVoice, KnobMovesReachSoundingNotesButThePlayModeStaysLatched)
{
    SmallSynth synth;
    synth.noteOn (60);
    synth.render (64);

    synth.settings.pressure = 0.1f;
    synth.settings.oneShot = true;
    synth.settings.modWheel = 0.5f;
    synth.render (64);

    EXPECT_EQ (synth.voice().getModel().state().settings.pressure, 0.1f);
    EXPECT_EQ (synth.voice().getModel().state().modWheel, 0.5f);
    // The mode changed after the note began, so the latched value must still say held. Pressure
    // and mod wheel, by contrast, follow at the next block.
    EXPECT_FALSE (synth.voice().getModel().state().oneShotAtStart);
}

TEST (SynthVoice, OnlyPlaysBurpSounds)
{
    // Accepts every key and channel, so a refusal can only come from the type of the sound.
    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    schluerf::VoiceBank bank;
    const processor::MpeInput mpe;
    // The bank and the MPE input are declared first and thus outlive the voice built on them.
    processor::BurpSynthVoice voice (bank, mpe, 0);
    juce::SynthesiserSound::Ptr burp (new processor::BurpSound (bank));
    juce::SynthesiserSound::Ptr other (new OtherSound());
    EXPECT_TRUE (voice.canPlaySound (burp.get()));
    EXPECT_FALSE (voice.canPlaySound (other.get()));
    EXPECT_FALSE (voice.canPlaySound (nullptr));
    EXPECT_TRUE (burp->appliesToNote (0) && burp->appliesToNote (127) && burp->appliesToChannel (16));
}
