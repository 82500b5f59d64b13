/*
 * Connects MIDI events, expression and tuning to the lanes of one voice bank and mixes the lanes'
 * mono signals into the output. A note-on passes the MPE input, then the framework's allocation,
 * which may ask here for a voice to take over, and ends in the start of a lane. For sound, the
 * bank fills an interleaved scratch buffer, the voices' gains spread it over the channels, and a
 * voice whose lane has ended becomes free. A starting note reads its settings and tuning from the
 * bank, so both have to arrive before it.
 */
#include "processor/BurpSynthesiser.h"

#include "processor/BurpSynthVoice.h"

#include <algorithm>
#include <array>

namespace processor
{

BurpSynthesiser::BurpSynthesiser (Rendering rendering, int numVoices)
    : bank (rendering == Rendering::scalarReference)
{
    setMinimumRenderingSubdivisionSize (1, true);

    // Voice n gets lane n, so no two voices share one, and the smaller limit keeps the lane inside
    // the bank. The base class owns the voices and outlives the members here, so a voice's
    // destructor must not touch the bank or the MPE input.
    for (int lane = 0; lane < std::min (numVoices, schluerf::VoiceBank::capacity); ++lane)
        addVoice (new BurpSynthVoice (bank, mpe, lane));

    addSound (new BurpSound (bank));
    setNoteStealingEnabled (true);
}

void BurpSynthesiser::applyTuningMessage (const juce::uint8* data, int size) noexcept
{
    tuningMessages.apply (bank.getTuning(), data, size);
}

bool BurpSynthesiser::takeTuningChange (schluerf::TuningName& name) noexcept
{
    return tuningMessages.takeChange (name);
}

void BurpSynthesiser::setSettings (const schluerf::VoiceSettings& settings) noexcept
{
    // Knob moves and the modulation wheel act on sounding notes; the play mode stays latched.
    bank.updateSettings (settings, settings.modWheel);
}

void BurpSynthesiser::handleMidiEvent (const juce::MidiMessage& message)
{
    // The MPE input comes first because startNote asks it for the note's expression while the
    // framework handles the note-on.
    const bool movesExpression = mpe.process (message);
    juce::Synthesiser::handleMidiEvent (message);

    if (movesExpression)
        followExpression();
}

void BurpSynthesiser::followExpression() noexcept
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            static_cast<BurpSynthVoice*> (voice)->followExpression();
}

std::array<float, 128> BurpSynthesiser::getKeyBends() const noexcept
{
    std::array<float, 128> bends{};
    std::array<const juce::SynthesiserVoice*, 128> newest{};
    for (const auto* voice : voices)
    {
        const int note = voice->getCurrentlyPlayingNote();
        if (! voice->isVoiceActive() || ! juce::isPositiveAndBelow (note, 128))
            continue;

        const auto key = static_cast<std::size_t> (note);
        // Two voices can sound one key, say key 60 on channels 2 and 3; the one started later sets
        // the bend, wherever it stands in the list.
        if (newest[key] == nullptr || newest[key]->wasStartedBefore (*voice))
        {
            newest[key] = voice;
            bends[key] = static_cast<const BurpSynthVoice*> (voice)->getModel().state().pitchBend;
        }
    }
    return bends;
}

void BurpSynthesiser::handleSustainPedal (int midiChannel, bool isDown)
{
    juce::Synthesiser::handleSustainPedal (midiChannel, isDown);

    // The range's end is exclusive: 2 to 16 would reach channels 2 to 15, and an empty range adds
    // nothing. The calls name the base class so that a member channel is not looked up as a master
    // in turn.
    const auto members = mpe.membersMasteredBy (midiChannel);
    for (int channel = members.getStart(); channel < members.getEnd(); ++channel)
        juce::Synthesiser::handleSustainPedal (channel, isDown);
}

void BurpSynthesiser::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    const int numChannels = outputAudio.getNumChannels();
    auto* left = numChannels > 0 ? outputAudio.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? outputAudio.getWritePointer (1) : nullptr;
    constexpr int stride = schluerf::VoiceBank::capacity;

    for (int done = 0; done < numSamples;)
    {
        // The scratch buffer holds maxChunk samples per lane, so a longer block goes through in
        // several passes.
        const int chunk = std::min (numSamples - done, schluerf::VoiceBank::maxChunk);
        // Read before rendering, so that a lane whose burp ends within this chunk still has its
        // last samples mixed.
        const std::uint32_t sounding = bank.getActiveLanes();
        const std::uint32_t ended = bank.render (laneOutput.data(), chunk);

        for (auto* v : voices)
        {
            auto* voice = static_cast<BurpSynthVoice*> (v);
            const int lane = voice->getLane();
            if ((sounding >> lane & 1u) == 0)
                continue;

            // Samples are interleaved by lane: sample i of lane 3 lies at i * stride + 3.
            const float* in = laneOutput.data() + lane;
            if (right != nullptr)
            {
                const float gainLeft = voice->getGainLeft();
                const float gainRight = voice->getGainRight();
                for (int i = 0; i < chunk; ++i)
                {
                    // Adds to what the buffer holds instead of replacing it. At key 60 both gains
                    // equal centreGain, the same level as in mono.
                    left[startSample + done + i] += gainLeft * in[i * stride];
                    right[startSample + done + i] += gainRight * in[i * stride];
                }
            }
            else if (left != nullptr)
            {
                for (int i = 0; i < chunk; ++i)
                    left[startSample + done + i] += BurpSynthVoice::centreGain * in[i * stride]; // mono: in the middle
            }

            if ((ended >> lane & 1u) != 0)
                voice->burpHasEnded();
        }
        done += chunk;
    }
}

juce::SynthesiserVoice* BurpSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int /*midiChannel*/,
                                                           int midiNoteNumber) const
{
    // The framework's rule: the oldest voice goes first, but the lowest and the highest note that
    // are still held (or sustained) are protected as long as something else can be taken. There
    // is one voice per lane of the bank, so the candidates fit without allocating.
    std::array<juce::SynthesiserVoice*, schluerf::VoiceBank::capacity> candidates{};
    int numCandidates = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        candidates[static_cast<std::size_t> (numCandidates++)] = voice;

        // Only notes still held by key or pedal can become the protected lowest and highest.
        if (! voice->isPlayingButReleased())
        {
            const int note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    const auto begin = candidates.begin();
    const auto end = candidates.begin() + numCandidates;
    std::sort (begin, end,
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
               { return a->wasStartedBefore (*b); });

    // With a single note held, the low one is the one to keep.
    if (top == low)
        top = nullptr;

    // The candidates are sorted by start, so the first match is also the oldest.
    const auto oldest = [&] (auto&& isWanted) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if (begin, end, isWanted);
        return found != end ? *found : nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    // A voice on the same key goes first, even a protected one and whatever its channel. After it
    // come released notes, then those only a pedal holds, then the rest: with keys 40, 52 and 64
    // held, a new 57 takes 52.
    if (auto* voice = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldest (unprotected))
        return voice;

    // Only protected notes are left, and the bass outlasts the top: with two voices holding 40 and
    // 64, a new 50 takes 64. Without candidates this is null.
    return top != nullptr ? top : low;
}
} // namespace processor
