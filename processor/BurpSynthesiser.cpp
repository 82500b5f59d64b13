#include "processor/BurpSynthesiser.h"

#include <algorithm>
#include <array>

juce::SynthesiserVoice* BurpSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                           int midiNoteNumber) const
{
    if (voices.size() > maxVoicesStealingInPlace)
        return juce::Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    // The framework's rule: the oldest voice goes first, but the lowest and the highest note that
    // are still held (or sustained) are protected as long as something else can be taken.
    std::array<juce::SynthesiserVoice*, maxVoicesStealingInPlace> candidates{};
    int numCandidates = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;

        candidates[static_cast<std::size_t> (numCandidates++)] = voice;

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

    const auto oldest = [&] (auto&& isWanted) -> juce::SynthesiserVoice*
    {
        const auto found = std::find_if (begin, end, isWanted);
        return found != end ? *found : nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != low && voice != top; };

    if (auto* voice = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldest (unprotected))
        return voice;

    return top != nullptr ? top : low;
}
