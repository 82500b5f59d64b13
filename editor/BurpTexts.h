#pragma once

#include <array>
#include <atomic>

#include <juce_core/juce_core.h>

#include "engine/BurpType.h"
#include "tuning/Tuning.h"

namespace editor
{

/** What the bar counter writes: the word a drink burps and the note line of its speech bubble
    ("Rööölps!", "A3 · 220 Hz"), and the range of notes under each drink ("C1 – B1").

    The words follow the burp type and vowel parameters, read when a bubble is asked for; the note
    lines name the frequency a key sounds at in the tuning, bent as far as the key is bent now. */
class BurpTexts
{
public:
    /** What a drink's speech bubble says: the burp word and the note line. */
    struct SpeechBubble
    {
        juce::String word;
        juce::String noteLine;

        bool operator== (const SpeechBubble& other) const { return word == other.word && noteLine == other.noteLine; }
    };

    /** Texts that follow these two parameters' raw values. */
    BurpTexts (const std::atomic<float>* typeParam, const std::atomic<float>* vowelParam);

    /** The bubble of a drink whose last note is this one, with the parameters as they are now. */
    SpeechBubble bubbleFor (int note) const;

    /** The vowel the drinks say now, 0 "u" to 4 "ä": the word spells it, the mouth shapes it. */
    int vowelIndex() const;

    /** The tuning the note lines name the keys' frequencies in; equal temperament until told
        otherwise. */
    void setTuning (const schluerf::Tuning& newTuning);
    const schluerf::Tuning& getTuning() const noexcept { return tuning; }

    /** How far each key's note is bent now, in semitones. */
    void setKeyBends (const std::array<float, 128>& semitones);

    /** The note line of a key with the tuning and the key's bend: the frequency the key sounds
        at, or the key's name alone when the tuning leaves it silent. */
    juce::String noteLineFor (int note) const;

    /** The word a drink burps: the vowel (0 "u" to 4 "ä", kept within them) drawn out longer the
        lower the note. */
    static juce::String burpWord (schluerf::Type type, int note, int vowelIndex);
    /** The note line in equal temperament, e.g. "A3 · 220 Hz": below 100 Hz with one decimal,
        above as a whole number. */
    static juce::String noteLine (int note);
    /** The notes of a group, e.g. "C1 – B1" for group 0. */
    static juce::String rangeLabel (int group);

private:
    const std::atomic<float>* typeParam;
    const std::atomic<float>* vowelParam;

    schluerf::Tuning tuning;
    bool equalTempered = true; // tuning.isEqualTemperament(), kept so painting need not ask
    std::array<float, 128> keyBends{};
};
} // namespace editor
