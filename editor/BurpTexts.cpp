#include "editor/BurpTexts.h"

#include <cmath>
#include <iterator>

#include <juce_audio_basics/juce_audio_basics.h>

#include "editor/BarCounterModel.h"
#include "instrument/Drinks.h"
#include "instrument/Parameters.h"
#include "processor/GermanText.h"

namespace editor
{

namespace
{
    juce::String noteName (int note)
    {
        return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
    }

    /** The note line for a key of any tuning, rounded as in equal temperament: where the key really
    sounds. A key the tuning leaves silent has no frequency to name, only its name. (Equal
    temperament keeps BurpTexts::noteLine, worked out in float as it always was, so its texts stay
    exactly as they were.) */
    juce::String noteLineIn (const schluerf::Tuning& tuning, int note, float bend)
    {
        const double hz = tuning.frequencyOf (note) * std::exp2 (static_cast<double> (bend) / 12.0);

        if (hz <= 0.0)
            return noteName (note);

        const auto hzText = hz < 100.0 ? juce::String (hz, 1) : juce::String (juce::roundToInt (hz));
        return noteName (note) + processor::GermanText::of (" · ") + hzText + " Hz";
    }
} // namespace

BurpTexts::BurpTexts (const std::atomic<float>* typeParamToRead, const std::atomic<float>* vowelParamToRead)
    : typeParam (typeParamToRead)
    , vowelParam (vowelParamToRead)
{
}

BurpTexts::SpeechBubble BurpTexts::bubbleFor (int note) const
{
    const auto type = schluerf::Parameters::burpTypeOf (typeParam->load());
    return { burpWord (type, note, vowelIndex()), noteLineFor (note) };
}

int BurpTexts::vowelIndex() const
{
    return schluerf::Parameters::vowelIndexOf (vowelParam->load());
}

void BurpTexts::setTuning (const schluerf::Tuning& newTuning)
{
    tuning = newTuning;
    // Taken from the copy just stored: noteLineFor() goes by both, so they have to change
    // together.
    equalTempered = tuning.isEqualTemperament();
}

void BurpTexts::setKeyBends (const std::array<float, 128>& semitones)
{
    keyBends = semitones;
}

juce::String BurpTexts::noteLineFor (int note) const
{
    const float bend = juce::isPositiveAndBelow (note, 128) ? keyBends[static_cast<std::size_t> (note)] : 0.0f;
    // A bend of 12 on note 57 leaves the float path even in equal temperament and gives "A3 · 440
    // Hz": the name stays the key's, the frequency moves.
    return equalTempered && bend == 0.0f ? noteLine (note) : noteLineIn (tuning, note, bend);
}

juce::String BurpTexts::burpWord (schluerf::Type type, int note, int vowelIndex)
{
    return juce::String::fromUTF8 (schluerf::Drinks::burpWord (type, note, vowelIndex).c_str());
}

juce::String BurpTexts::noteLine (int note)
{
    const float hz = 440.0f * exp2f ((float) (note - 69) / 12.0f);
    const auto hzText = hz < 100.0f ? juce::String (hz, 1) : juce::String (juce::roundToInt (hz));
    return noteName (note) + processor::GermanText::of (" · ") + hzText + " Hz";
}

juce::String BurpTexts::rangeLabel (int group)
{
    return noteName (BarCounterModel::firstNoteOf (group)) + processor::GermanText::of (" – ") +
           noteName (BarCounterModel::lastNoteOf (group));
}
} // namespace editor
