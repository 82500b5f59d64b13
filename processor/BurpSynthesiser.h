#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/VoiceBank.h"
#include "processor/MpeInput.h"
#include "tuning/TuningMessages.h"

#include <array>

namespace processor
{

/** The framework's synthesiser with the instrument's voices in a voice bank: the framework keeps
    allocating, stealing and starting and stopping the notes; the bank renders every sounding
    voice at once, side by side in SIMD lanes.

    Events take effect on their own sample: the framework's habit of moving an event that comes
    less than 32 samples after the previous one back to that one's sample is switched off.

    The voice-stealing rule is the framework's, worked out without touching the heap: the
    framework's own version throws away and regrows a list of voices on every steal, and the audio
    thread must not allocate. */
class BurpSynthesiser : public juce::Synthesiser
{
public:
    enum class Rendering
    {
        lanes,          // the voice bank's SIMD lanes
        scalarReference // each voice's scalar model, one after another: the sound's reference
    };

    /** A synthesiser with `numVoices` burp voices (at most the bank's capacity), one per lane of
        its voice bank, the burp sound, and voice stealing, so that a note beyond the last free
        voice takes over a sounding one instead of being lost. */
    explicit BurpSynthesiser (Rendering rendering = Rendering::lanes, int numVoices = schluerf::VoiceBank::capacity);

    /** Knob settings and modulation wheel for the sounding voices and the notes that start next. */
    void setSettings (const schluerf::VoiceSettings& settings) noexcept;

    /** Retunes the keys for the notes that start from now on if the system-exclusive message
        (with or without its F0 and F7) is a MIDI Tuning Standard message; ignores it otherwise.
        The caller renders up to the message's sample first. */
    void applyTuningMessage (const juce::uint8* data, int size) noexcept;

    /** Whether a MIDI Tuning Standard message retuned the keys since the last call; `name` gets
        the name a bulk dump gave the tuning, or stays as it was. */
    bool takeTuningChange (schluerf::TuningName& name) noexcept;

    schluerf::VoiceBank& getBank() noexcept { return bank; }
    const schluerf::VoiceBank& getBank() const noexcept { return bank; }

    /** How far each key's newest sounding note is bent, in semitones; 0 for a silent key. Takes
        no lock: for the audio thread. */
    std::array<float, 128> getKeyBends() const noexcept;

    /** Each note's own bend, pressure and timbre, and the MPE zones; the audio thread's. */
    MpeInput& getMpeInput() noexcept { return mpe; }
    const MpeInput& getMpeInput() const noexcept { return mpe; }

    /** Every sounding note takes its expression from the MPE input again: after the MPE input
        was switched or given other bend ranges. */
    void followExpression() noexcept;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
    void renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

    /** Every message passes the MPE input first; one that moves expression moves every sounding
        note's to where it now stands. */
    void handleMidiEvent (const juce::MidiMessage& message) override;

    /** The sustain pedal of an MPE zone's master channel holds every note of the zone. */
    void handleSustainPedal (int midiChannel, bool isDown) override;

private:
    schluerf::VoiceBank bank;
    MpeInput mpe;
    schluerf::TuningMessageReceiver tuningMessages;
    std::array<float, schluerf::VoiceBank::capacity * schluerf::VoiceBank::maxChunk> laneOutput{};
};
} // namespace processor
