#include "processor/Parameters.h"

#include "processor/NumberText.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace Parameters
{
namespace
{
    constexpr const char* endlessWord = "endlos";

    /** The five mouth shapes, from closed and dark to wide and bright. */
    constexpr const char* vowelNames[] = { "U", "O", "\xc3\x96", "A", "\xc3\x84" };

    /** How the throat reads: narrow, normal, wide, and the value each word stands for. */
    struct ThroatWord
    {
        const char* text;
        float value;
    };

    constexpr ThroatWord narrowThroat{ "Eng", -1.0f };
    constexpr ThroatWord normalThroat{ "Normal", 0.0f };
    constexpr ThroatWord wideThroat{ "Weit", 1.0f };

    /** A unit a number can carry, with the factor that turns the number into the plain value. */
    struct Unit
    {
        const char* symbol;
        double factor;
    };

    /** A text as a number, either bare or followed by one of the units; anything else gives nothing. */
    std::optional<float> numberInUnits (const juce::String& text, std::initializer_list<Unit> units)
    {
        juce::String afterNumber;
        const auto number = readLeadingNumber (text, afterNumber);

        if (! number.has_value())
            return {};

        const auto unit = afterNumber.trim();

        if (unit.isEmpty())
            return static_cast<float> (*number);

        for (const auto& each : units)
            if (unit.equalsIgnoreCase (each.symbol))
                return static_cast<float> (*number * each.factor);

        return {};
    }

    /** Below one second in milliseconds, from there on in seconds. A value a hair below one second
        (where a knob's steps can land) would round to "1000 ms"; it reads as a second, as it sounds. */
    juce::String timeText (float seconds, int decimals)
    {
        const auto milliseconds = juce::roundToInt (seconds * 1000.0f);
        if (milliseconds < 1000)
            return juce::String (milliseconds) + " ms";
        return juce::String (static_cast<double> (seconds), decimals) + " s";
    }

    /** Whether a text is the word, letter case and spaces aside. */
    bool isWord (const juce::String& text, const char* word)
    {
        return text.removeCharacters (" \t").equalsIgnoreCase (juce::String::fromUTF8 (word));
    }

    /** The index of a choice value: the fraction cut off, kept within the choices; not a number
        gives the first. */
    int choiceIndexOf (float value, int numChoices) noexcept
    {
        if (std::isnan (value))
            return 0;
        return static_cast<int> (juce::jlimit (0.0f, static_cast<float> (numChoices - 1), value));
    }

    /** The range as it is, except that snapping something that is not a number gives the default.
        A host can send a parameter a value that is not a number, and the framework stores whatever
        the range's snapping makes of it. A stored NaN would reach the sound (a NaN length never
        ends a note, a NaN vowel indexes outside the formant table), the editor (a knob holding NaN
        never settles, as NaN differs from itself) and the host's own display; a choice rounds it to
        an index far outside its list. */
    juce::NormalisableRange<float> withNaNAsDefault (const juce::NormalisableRange<float>& range, float defaultValue)
    {
        juce::NormalisableRange<float> guarded (
            range.start, range.end,
            [range] (float, float, float proportion) { return range.convertFrom0to1 (proportion); },
            [range] (float, float, float value) { return range.convertTo0to1 (value); },
            [range, defaultValue] (float, float, float value)
            { return std::isnan (value) ? defaultValue : range.snapToLegalValue (value); });
        guarded.interval = range.interval;
        guarded.skew = range.skew;
        guarded.symmetricSkew = range.symmetricSkew;
        return guarded;
    }

    /** The framework's choice parameter with a range that takes a value that is not a number as
        the default choice. The framework builds its choice range itself, so the guarded one stands
        in for it wherever the parameter converts a value. */
    class GuardedChoice final : public juce::AudioParameterChoice
    {
    public:
        explicit GuardedChoice (const Info& info)
            : juce::AudioParameterChoice (
                  juce::ParameterID (info.id, 1), info.getName(), info.getChoiceNames(),
                  juce::roundToInt (info.defaultValue),
                  juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                      [&info] (const juce::String& text)
                      { return choiceIndexOf (info.fromText (text).value_or (info.defaultValue), info.numChoices); }))
            , guardedRange (withNaNAsDefault (juce::AudioParameterChoice::getNormalisableRange(), info.defaultValue))
        {
        }

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return guardedRange; }

    private:
        const juce::NormalisableRange<float> guardedRange;
    };

    std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const Info& info)
    {
        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction (info.valueToText)
                .withValueFromStringFunction ([&info] (const juce::String& text)
                                              { return info.fromText (text).value_or (info.defaultValue); });

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (info.id, 1), info.getName(),
                                                            withNaNAsDefault (info.getRange(), info.defaultValue),
                                                            info.defaultValue, attributes);
    }
} // namespace

//==============================================================================
juce::NormalisableRange<float> Info::getRange() const
{
    juce::NormalisableRange<float> result (range.start, range.end, range.interval);

    if (range.skewCentre.has_value())
        result.setSkewForCentre (*range.skewCentre);

    return result;
}

juce::StringArray Info::getChoiceNames() const
{
    juce::StringArray names;

    for (int i = 0; i < numChoices; ++i)
        names.add (juce::String::fromUTF8 (choices[i].name));

    return names;
}

juce::String Info::toText (float plainValue) const
{
    if (isChoice())
        return juce::String::fromUTF8 (choices[choiceIndexOf (plainValue, numChoices)].name);

    return valueToText (plainValue, 1024);
}

std::optional<float> Info::fromText (const juce::String& text) const
{
    if (! isChoice())
        return textToValue (text);

    for (int i = 0; i < numChoices; ++i)
        if (isWord (text, choices[i].name))
            return static_cast<float> (i);

    return numberInUnits (text, {});
}

const Info* find (const juce::String& id) noexcept
{
    for (const auto* info : all)
        if (id == info->id)
            return info;

    return nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto* info : all)
    {
        if (info->isChoice())
            layout.add (std::make_unique<GuardedChoice> (*info));
        else
            layout.add (makeFloatParameter (*info));
    }

    return layout;
}

//==============================================================================
juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String lengthText (float seconds, int)
{
    if (seconds >= schluerf::kEndlessFrom)
        return endlessWord;
    return timeText (seconds, 1);
}

juce::String vowelText (float position, int)
{
    return juce::String::fromUTF8 (vowelNames[vowelIndexOf (position)]);
}

juce::String throatText (float value, int)
{
    if (value < -0.33f)
        return narrowThroat.text;
    if (value > 0.33f)
        return wideThroat.text;
    return normalThroat.text;
}

juce::String releaseText (float seconds, int)
{
    return timeText (seconds, 2);
}

juce::String gainText (float decibels, int)
{
    return juce::String (static_cast<double> (decibels), 1) + " dB";
}

//==============================================================================
std::optional<float> percentFromText (const juce::String& text)
{
    return numberInUnits (text, { { "%", 0.01 } });
}

std::optional<float> lengthFromText (const juce::String& text)
{
    if (isWord (text, endlessWord))
        return length.range.end;

    return numberInUnits (text, { { "ms", 0.001 }, { "s", 1.0 } });
}

std::optional<float> vowelFromText (const juce::String& text)
{
    for (int i = 0; i < static_cast<int> (std::size (vowelNames)); ++i)
        if (isWord (text, vowelNames[i]))
            return static_cast<float> (i) / 4.0f;

    return numberInUnits (text, {});
}

std::optional<float> throatFromText (const juce::String& text)
{
    for (const auto& word : { narrowThroat, normalThroat, wideThroat })
        if (isWord (text, word.text))
            return word.value;

    return numberInUnits (text, {});
}

std::optional<float> releaseFromText (const juce::String& text)
{
    return numberInUnits (text, { { "ms", 0.001 }, { "s", 1.0 } });
}

std::optional<float> gainFromText (const juce::String& text)
{
    return numberInUnits (text, { { "dB", 1.0 } });
}

//==============================================================================
schluerf::Type burpTypeOf (float value) noexcept
{
    return static_cast<schluerf::Type> (choiceIndexOf (value, type.numChoices));
}

bool isOneShot (float value) noexcept
{
    return value > 0.5f;
}

int vowelIndexOf (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    // Limited before rounding, so that no value is too large for the rounding to hold.
    return static_cast<int> (std::lround (juce::jlimit (0.0f, 4.0f, value * 4.0f)));
}
} // namespace Parameters
