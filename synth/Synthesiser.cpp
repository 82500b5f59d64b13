/*
 * Turns channel messages into voices in the bank and mixes their output into the caller's buffers.
 * A note on picks a slot and starts the bank lane with the same index, so slots and lanes have to
 * stay in step. A release leaves the slot taken while the sound runs out, and renderVoices() frees
 * it once the bank reports the lane as ended; a kill frees it at once, for a stolen voice or a new
 * sample rate. Pedal flags in the slots decide whether a key going up releases its voice.
 */
#include "synth/Synthesiser.h"

#include <algorithm>
#include <cmath>

namespace schluerf
{

Synthesiser::Synthesiser (bool scalarReference) noexcept
    : bank (scalarReference)
{
}

void Synthesiser::setSampleRate (double newSampleRate) noexcept
{
    if (sampleRate == newSampleRate)
        return;

    // Channel 0 matches every slot. The kill comes before the bank learns the new rate, so no note
    // carries on across the change.
    allNotesOff (0, false);
    sampleRate = newSampleRate;
    voiceSampleRate = newSampleRate;
    bank.setSampleRate (static_cast<float> (newSampleRate));
}

void Synthesiser::setSettings (const VoiceSettings& settings) noexcept
{
    // Knob moves and the modulation wheel act on sounding notes; the play mode stays latched.
    bank.updateSettings (settings, settings.modWheel);
}

bool Synthesiser::keyPlays (int note) const noexcept
{
    // The range check has to come first, as it guards the index into the tuning's table.
    return note >= 0 && note < Tuning::numKeys && bank.getTuning().mapped[static_cast<std::size_t> (note)];
}

void Synthesiser::handleMidi (const std::uint8_t* data, int size) noexcept
{
    // Below 0x80 is a data byte without its status, from 0xf0 up a system message without a
    // channel. The size is tested first, so an empty message is never read.
    if (size < 1 || data[0] < 0x80 || data[0] >= 0xf0)
        return;

    // Runs before the note is handled, so a voice started by this same message already reads the
    // updated expression in startVoice().
    const bool movesExpression = expression.process (data, size);

    const int channel = (data[0] & 0x0f) + 1;
    const int kind = data[0] & 0xf0;
    const int first = size > 1 ? data[1] : 0;
    const int second = size > 2 ? data[2] : 0;

    // A note on with velocity 0 counts as a note off and falls through to the next branch: 0x90 60
    // 0 releases key 60 on channel 1. Velocity 127 becomes 1.0.
    if (kind == 0x90 && second != 0)
        noteOn (channel, first, static_cast<float> (second) * (1.0f / 127.0f));
    else if (kind == 0x80 || kind == 0x90)
        noteOff (channel, first);
    else if (kind == 0xb0 && (first == 123 || first == 120))
        allNotesOff (channel, true);
    else if (kind == 0xb0 && first == 64)
    {
        // The pedal on an MPE zone's master channel holds every note of the zone.
        sustainPedal (channel, second >= 64);
        int firstMember = 0;
        int lastMember = -1;
        // The members get the pedal one by one because each note is stored under its own channel.
        // With members 2 to 4, bits 2, 3 and 4 are set besides the master's, so notes that start
        // later on those channels are held too.
        if (expression.getZones().membersMasteredBy (channel, firstMember, lastMember))
            for (int member = firstMember; member <= lastMember; ++member)
                sustainPedal (member, second >= 64);
    }
    else if (kind == 0xb0 && first == 66)
        sostenutoPedal (channel, second >= 64);

    if (movesExpression)
        followExpression();
}

void Synthesiser::noteOn (int channel, int note, float velocity) noexcept
{
    if (! keyPlays (note))
        return;

    // A key struck again while it still sounds (held by a pedal, or fading out) lets go first.
    for (int voice = 0; voice < numVoices; ++voice)
        if (slots[static_cast<std::size_t> (voice)].note == note &&
            slots[static_cast<std::size_t> (voice)].channel == channel)
            stopVoice (voice, true);

    // A voice released just above still occupies its slot, so the new note normally gets another
    // one and the old sound runs out beside it.
    startVoice (findFreeVoice (note), channel, note, velocity);
}

void Synthesiser::noteOff (int channel, int note) noexcept
{
    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto& slot = slots[static_cast<std::size_t> (voice)];
        if (slot.note != note || slot.channel != channel || ! keyPlays (note))
            continue;

        // Cleared even when a pedal holds the note: sustainPedal() reads this flag later to tell
        // which voices to let go.
        slot.keyDown = false;
        if (! (slot.sustainPedalDown || slot.sostenutoPedalDown))
            stopVoice (voice, true);
    }
}

void Synthesiser::allNotesOff (int channel, bool allowTailOff) noexcept
{
    for (int voice = 0; voice < numVoices; ++voice)
        if (channel <= 0 || slots[static_cast<std::size_t> (voice)].channel == channel)
            stopVoice (voice, allowTailOff);

    // Clears the bits of all channels, whichever channel was asked for, so notes started from now
    // on are not held until a pedal goes down again.
    sustainPedalsDown = 0;
}

void Synthesiser::sustainPedal (int channel, bool isDown) noexcept
{
    if (isDown)
    {
        // Remembered per channel for notes that start while the pedal is down; startVoice() reads
        // the bit. The loop below marks only keys that are down now, so a released note fading out
        // is not caught.
        sustainPedalsDown |= 1u << channel;
        for (auto& slot : slots)
            if (slot.channel == channel && slot.keyDown)
                slot.sustainPedalDown = true;
        return;
    }

    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto& slot = slots[static_cast<std::size_t> (voice)];
        if (slot.channel != channel)
            continue;

        // The pedal's own hold ends for every voice of the channel, but a voice is released only
        // if neither its key nor the sostenuto pedal still holds it.
        slot.sustainPedalDown = false;
        if (! (slot.keyDown || slot.sostenutoPedalDown))
            stopVoice (voice, true);
    }
    sustainPedalsDown &= ~(1u << channel);
}

void Synthesiser::sostenutoPedal (int channel, bool isDown) noexcept
{
    for (int voice = 0; voice < numVoices; ++voice)
    {
        auto& slot = slots[static_cast<std::size_t> (voice)];
        if (slot.channel != channel)
            continue;

        if (isDown)
            slot.sostenutoPedalDown = true;
        else if (slot.sostenutoPedalDown)
            stopVoice (voice, true);
    }
}

int Synthesiser::findFreeVoice (int note) const noexcept
{
    for (int voice = 0; voice < numVoices; ++voice)
        if (! slots[static_cast<std::size_t> (voice)].isActive())
            return voice;

    return findVoiceToSteal (note);
}

int Synthesiser::findVoiceToSteal (int note) const noexcept
{
    // Every voice sounds here. The lowest and the highest note still held (or sustained) are
    // protected as long as something else can be taken.
    std::array<int, numVoices> byAge{};
    // Voice indices, not keys; -1 means that no voice is held.
    int low = -1;
    int top = -1;

    for (int voice = 0; voice < numVoices; ++voice)
    {
        byAge[static_cast<std::size_t> (voice)] = voice;
        const auto& slot = slots[static_cast<std::size_t> (voice)];
        if (! slot.isPlayingButReleased())
        {
            if (low < 0 || slot.note < slots[static_cast<std::size_t> (low)].note)
                low = voice;
            if (top < 0 || slot.note > slots[static_cast<std::size_t> (top)].note)
                top = voice;
        }
    }

    std::sort (
        byAge.begin(), byAge.end(),
        [this] (int a, int b)
        { return slots[static_cast<std::size_t> (a)].noteOnTime < slots[static_cast<std::size_t> (b)].noteOnTime; });

    // With a single note held, the low one is the one to keep.
    if (top == low)
        top = -1;

    // Walks the voices from the earliest note on to the latest and returns the first one wanted,
    // or -1. The calls below run from the most to the least expendable group, so their order is
    // the stealing rule. With 40, 52 and 76 held and the rest released, a new key 64 takes the
    // oldest released voice, even if 52 started earlier.
    const auto oldest = [&] (auto&& isWanted)
    {
        for (const int voice : byAge)
            if (isWanted (slots[static_cast<std::size_t> (voice)], voice))
                return voice;
        return -1;
    };
    const auto unprotected = [&] (int voice) { return voice != low && voice != top; };

    // The same key goes first on any channel, and even when it is the protected lowest or highest
    // note.
    if (const int voice = oldest ([&] (const Slot& s, int) { return s.note == note; }); voice >= 0)
        return voice;
    if (const int voice = oldest ([&] (const Slot& s, int v) { return unprotected (v) && s.isPlayingButReleased(); });
        voice >= 0)
        return voice;
    if (const int voice = oldest ([&] (const Slot& s, int v) { return unprotected (v) && ! s.keyDown; }); voice >= 0)
        return voice;
    if (const int voice = oldest ([&] (const Slot&, int v) { return unprotected (v); }); voice >= 0)
        return voice;

    return top >= 0 ? top : low;
}

void Synthesiser::startVoice (int voice, int channel, int note, float velocity) noexcept
{
    if (voice < 0)
        return;

    auto& slot = slots[static_cast<std::size_t> (voice)];
    // A stolen voice is cut without a tail, because its lane is needed for the new note right
    // away.
    if (slot.isActive())
        stopVoice (voice, false);

    slot.note = note;
    slot.channel = channel;
    slot.noteOnTime = ++lastNoteOnCounter;
    slot.keyDown = true;
    // Sostenuto holds only what sounds when it goes down, so a new note starts without it, while a
    // sustain pedal already down on the channel holds the note from the start.
    slot.sostenutoPedalDown = false;
    slot.sustainPedalDown = (sustainPedalsDown >> channel & 1u) != 0;

    const auto noteExpression = expression.expressionOf (channel, note);

    NoteStart noteStart;
    noteStart.note = note;
    noteStart.pitch = bank.getTuning().pitch[static_cast<std::size_t> (note)];
    noteStart.velocity = velocity;
    noteStart.pitchBend = noteExpression.bend;
    noteStart.pressure = noteExpression.pressure;
    noteStart.timbre = noteExpression.timbre;
    noteStart.modWheel = bank.getModWheel();
    noteStart.sampleRate = static_cast<float> (voiceSampleRate);
    // Counts the notes this slot has started, beginning with 0. clearVoice() leaves the count
    // alone, so it goes on across notes.
    noteStart.noteCounter = static_cast<std::uint32_t> (slot.noteCounter);
    ++slot.noteCounter;

    bank.start (voice, noteStart, bank.getSettings());

    // Equal-power pan by key, fixed for the note: low keys left, high keys right.
    constexpr float pi = 3.14159265358979323846f;
    constexpr float sqrt2 = 1.41421356237309504880f;
    const float x = static_cast<float> (note - 60) / 48.0f;
    // Key 60 gives a quarter of pi and 0.42 on both sides. Key 108 gives about 0.29 left and 0.52
    // right, key 12 the mirror image; keys beyond those two stay at these limits. The constant is
    // the angle for x = -1.
    const float theta = x < -1.0f ? 0.5105088f : pi / 4.0f * (1.0f + 0.35f * std::min (x, 1.0f));
    slot.gainLeft = std::cos (theta) * sqrt2 * centreGain;
    slot.gainRight = std::sin (theta) * sqrt2 * centreGain;
}

void Synthesiser::stopVoice (int voice, bool allowTailOff) noexcept
{
    if (allowTailOff)
    {
        bank.release (voice); // a one-shot burp ignores the key and runs its full length
        return;
    }

    bank.kill (voice);
    clearVoice (voice);
}

// The channel goes to 0 so that pedals and all notes off pass over the slot. The other flags keep
// old values until startVoice() sets them again.
void Synthesiser::clearVoice (int voice) noexcept
{
    auto& slot = slots[static_cast<std::size_t> (voice)];
    slot.note = -1;
    slot.channel = 0;
}

void Synthesiser::followExpression() noexcept
{
    // Rereads every sounding voice, whichever channel the message came on.
    for (int voice = 0; voice < numVoices; ++voice)
    {
        const auto& slot = slots[static_cast<std::size_t> (voice)];
        if (! slot.isActive())
            continue;

        const auto noteExpression = expression.expressionOf (slot.channel, slot.note);
        bank.setPitchBend (voice, noteExpression.bend);
        bank.setExpression (voice, noteExpression.pressure, noteExpression.timbre);
    }
}

int Synthesiser::getNumActiveVoices() const noexcept
{
    return static_cast<int> (std::count_if (slots.begin(), slots.end(), [] (const Slot& s) { return s.isActive(); }));
}

void Synthesiser::renderVoices (float* left, float* right, int startSample, int numSamples) noexcept
{
    constexpr int stride = VoiceBank::capacity;

    for (int done = 0; done < numSamples;)
    {
        // laneOutput has room for maxChunk samples per lane, so longer blocks are rendered in
        // pieces.
        const int chunk = std::min (numSamples - done, VoiceBank::maxChunk);
        // Taken before the render, so a voice that ends within this chunk still has its last
        // samples mixed in.
        const std::uint32_t sounding = bank.getActiveLanes();
        const std::uint32_t ended = bank.render (laneOutput.data(), chunk);

        for (int voice = 0; voice < numVoices; ++voice)
        {
            if ((sounding >> voice & 1u) == 0)
                continue;

            const auto& slot = slots[static_cast<std::size_t> (voice)];
            // The lanes are interleaved: sample i of a voice lies at i * stride + voice.
            const float* in = laneOutput.data() + voice;
            float* const outLeft = left + startSample + done;
            if (right != nullptr)
            {
                float* const outRight = right + startSample + done;
                for (int i = 0; i < chunk; ++i)
                {
                    // Adds to what the buffer holds, so the caller has to clear it beforehand if
                    // nothing else should sound.
                    outLeft[i] += slot.gainLeft * in[i * stride];
                    outRight[i] += slot.gainRight * in[i * stride];
                }
            }
            else
            {
                for (int i = 0; i < chunk; ++i)
                    outLeft[i] += centreGain * in[i * stride]; // mono: in the middle
            }

            // Freed only after its samples are mixed; from here on findFreeVoice() can hand the
            // slot out again.
            if ((ended >> voice & 1u) != 0)
                clearVoice (voice);
        }
        done += chunk;
    }
}

} // namespace schluerf
