#pragma once

#include "engine/VoiceBank.h"
#include "synth/KeyExpression.h"

#include <array>
#include <cstdint>

namespace schluerf
{

/** The instrument's voices and what a keyboard does with them: 32 voices, one per lane of a
    voice bank, each playing one note at a time.

    A note takes the first free voice; with none free it takes over a sounding one: the oldest
    note on the same key first, then the oldest released note, then the oldest note no finger
    holds, then the oldest of the rest, but the lowest and the highest note that are still held
    (or sustained) are kept as long as something else can be taken. A key struck again while it
    still sounds on its channel releases the sounding note first. The sustain pedal (controller
    64) holds the notes of its channel whose keys were down when it went down or go down while
    it is down (on an MPE zone's master channel, those of the whole zone); the sostenuto pedal (66)
    holds those that sounded when it went down. All notes
    off (123) and all sound off (120) release the channel's notes and lift every sustain pedal.

    Each note is panned by its key, and fixed there for the note. The voices are rendered all
    at once; a voice whose burp has faded out is free for the next note.

    No allocation, no locks: for the audio thread. */
class Synthesiser
{
public:
    static constexpr int numVoices = VoiceBank::capacity;

    /** Mono output in the middle: every key at the centre gain. */
    static constexpr float centreGain = 0.42f;

    /** With `scalarReference` every voice is rendered by its scalar model, one after another. */
    explicit Synthesiser (bool scalarReference = false) noexcept;

    /** A new rate stops every note at once and lifts the pedals; the same rate changes nothing. */
    void setSampleRate (double newSampleRate) noexcept;

    /** Knob settings and modulation wheel for the sounding voices and the notes that start next. */
    void setSettings (const VoiceSettings& settings) noexcept;

    /** Plays one channel message now: status byte with its channel, then its data bytes. Other
        messages are ignored. */
    void handleMidi (const std::uint8_t* data, int size) noexcept;

    /** Adds `numSamples` samples of every sounding voice to the buffers from `startSample` on;
        into `left` alone, in the middle, when `right` is null. */
    void renderVoices (float* left, float* right, int startSample, int numSamples) noexcept;

    /** How many voices play a note (sounding, or held without sound yet). */
    int getNumActiveVoices() const noexcept;

    VoiceBank& getBank() noexcept { return bank; }
    const VoiceBank& getBank() const noexcept { return bank; }

    /** The key a voice plays, or -1 when it is free. */
    int getVoiceNote (int voice) const noexcept { return slots[static_cast<std::size_t> (voice)].note; }

private:
    /** What the synthesiser keeps of each voice besides its lane in the bank. */
    struct Slot
    {
        int note = -1;   // -1: free
        int channel = 0; // 1..16 while it plays
        std::uint32_t noteOnTime = 0;
        bool keyDown = false;
        bool sustainPedalDown = false;
        bool sostenutoPedalDown = false;
        std::int32_t noteCounter = 0;
        float gainLeft = centreGain;
        float gainRight = centreGain;

        bool isActive() const noexcept { return note >= 0; }
        bool isPlayingButReleased() const noexcept
        {
            return isActive() && ! (keyDown || sostenutoPedalDown || sustainPedalDown);
        }
    };

    bool keyPlays (int note) const noexcept;
    void noteOn (int channel, int note, float velocity) noexcept;
    void noteOff (int channel, int note) noexcept;
    void allNotesOff (int channel, bool allowTailOff) noexcept;
    void sustainPedal (int channel, bool isDown) noexcept;
    void sostenutoPedal (int channel, bool isDown) noexcept;
    int findFreeVoice (int note) const noexcept;
    int findVoiceToSteal (int note) const noexcept;
    void startVoice (int voice, int channel, int note, float velocity) noexcept;
    void stopVoice (int voice, bool allowTailOff) noexcept;
    void clearVoice (int voice) noexcept;
    void followExpression() noexcept;

    VoiceBank bank;
    KeyExpression expression;
    std::array<Slot, numVoices> slots{};
    std::uint32_t lastNoteOnCounter = 0;
    std::uint32_t sustainPedalsDown = 0; // bit per channel, 1..16
    double sampleRate = 0.0;             // none set yet: the first rate always applies
    double voiceSampleRate = 44100.0;    // what the notes start with
    std::array<float, VoiceBank::capacity * VoiceBank::maxChunk> laneOutput{};
};

} // namespace schluerf
