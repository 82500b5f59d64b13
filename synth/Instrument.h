#pragma once

#include "engine/VoiceSettings.h"
#include "synth/OutputStage.h"
#include "synth/Synthesiser.h"
#include "tuning/Tuning.h"
#include "tuning/TuningMessages.h"

#include <array>
#include <cstdint>

namespace schluerf
{

/** Everything the knobs set: the voices' sound, the cellar amount and the output level. */
struct InstrumentSettings
{
    SoundSettings sound;
    float cellar = 0.0f;       // 0..1
    float gainDecibels = 0.0f; // dB
};

/** The whole instrument without a framework, block by block as a host drives a plug-in: the
    MIDI of a block is queued with its sample offsets, then the block is rendered.

    A block takes the knob settings at its start. The modulation wheel (controller 1, on any
    channel) is read once per block: its last position among the block's messages sets the
    vibrato of every voice for the whole block. The other messages act on their own sample: the
    voices are rendered up to each, then it is played. A MIDI Tuning Standard message (system
    exclusive) retunes the keys on its own sample, before the other messages of that sample;
    one meant for beyond the block retunes them at its end. The mix then goes through the cellar,
    the output gain and the soft clip.

    Nothing allocates after construction and prepare(). */
class Instrument
{
public:
    /** At most this many messages wait for one block; later ones are refused. */
    static constexpr int maxEventsPerBlock = 4096;

    /** At most this many system-exclusive messages, of this many bytes in all, wait for one
        block: room for a bulk tuning dump on each of 16 tuning programs. */
    static constexpr int maxSysExPerBlock = 64;
    static constexpr int maxSysExBytesPerBlock = 8192;

    /** A MIDI message waiting for its block: `size` bytes of `data` (status byte with channel,
        data bytes), `offset` samples into the block. */
    struct Event
    {
        int offset;
        int size;
        std::uint8_t data[3];
    };

    explicit Instrument (bool scalarReference = false);

    /** Gets ready for a sample rate: a new rate stops every note; the cellar empties and the
        output stands at the current level without a glide. */
    void prepare (double sampleRate);

    /** The settings the next blocks start with. */
    void setSettings (const InstrumentSettings& newSettings) noexcept { settings = newSettings; }
    const InstrumentSettings& getSettings() const noexcept { return settings; }

    /** Queues a MIDI message for the next block, at `offset` samples into it: a channel message
        (status byte with channel, data bytes; at most 3 bytes) or a whole system-exclusive
        message from F0 to F7. Messages at the same offset play in the order queued. A channel
        message that falls outside the block is not played (only its modulation wheel counts).
        Returns false when the queue is full. */
    bool addEvent (int offset, const std::uint8_t* data, int size) noexcept;

    /** The tuning for the notes that start from the next block on. */
    void setTuning (const Tuning& newTuning) noexcept;

    /** Whether MIDI Tuning Standard messages retuned the keys since the last call; the name of
        the last bulk dump among them goes to `name` (which stays as it is without one). */
    bool takeTuningChange (TuningName& name) noexcept;

    /** The tuning the next note starts with. */
    const Tuning& getTuning() const noexcept { return tuningPending ? pendingTuning : synth.getBank().getTuning(); }

    /** Renders one block into `left` and `right` (or `left` alone when `right` is null),
        playing the queued messages. */
    void process (float* left, float* right, int numSamples) noexcept;

    int getNumActiveVoices() const noexcept { return synth.getNumActiveVoices(); }
    Synthesiser& getSynthesiser() noexcept { return synth; }

private:
    Synthesiser synth;
    OutputStage outputStage;
    InstrumentSettings settings;
    VoiceSettings voiceSettings;
    Tuning pendingTuning;
    bool tuningPending = false;
    /** A system-exclusive message waiting for its block: `size` bytes from `start` of sysExBytes. */
    struct SysEx
    {
        int offset;
        int start;
        int size;
    };

    bool addSysEx (int offset, const std::uint8_t* data, int size) noexcept;

    /** Renders up to `end`, playing the channel messages before it. */
    void renderUpTo (float* left, float* right, int end, int numSamples) noexcept;

    std::array<Event, maxEventsPerBlock> events{};
    int numEvents = 0;
    int nextEvent = 0;
    int rendered = 0;
    std::array<SysEx, maxSysExPerBlock> sysExes{};
    std::array<std::uint8_t, maxSysExBytesPerBlock> sysExBytes{};
    int numSysEx = 0;
    int sysExBytesUsed = 0;
    TuningMessageReceiver tuningMessages;
};

} // namespace schluerf
