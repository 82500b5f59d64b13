#include "processor/ParameterLayout.h"

#include <cmath>

namespace processor
{

namespace ParameterLayout
{
    using Info = schluerf::Parameters::Info;

    namespace
    {
        /** The plain value a text typed into a host stands for; the default for a text that is none
        of the parameter's. */
        float valueOrDefault (const Info& info, const juce::String& text)
        {
            return info.fromText (text.toStdString()).value_or (info.defaultValue);
        }

        /** The range as it is, except that snapping something that is not a number gives the default.
        A host can send a parameter a value that is not a number, and the framework stores whatever
        the range's snapping makes of it. A stored NaN would reach the sound (a NaN length never
        ends a note, a NaN vowel indexes outside the formant table), the editor (a knob holding NaN
        never settles, as NaN differs from itself) and the host's own display; a choice rounds it to
        an index far outside its list. */
        juce::NormalisableRange<float> withNaNAsDefault (const juce::NormalisableRange<float>& range,
                                                         float defaultValue)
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
                : juce::AudioParameterChoice (juce::ParameterID (info.id, 1), info.getName(), choiceNamesOf (info),
                                              juce::roundToInt (info.defaultValue),
                                              juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
                                                  [&info] (const juce::String& text)
                                                  { return info.choiceIndexOf (valueOrDefault (info, text)); }))
                , guardedRange (
                      withNaNAsDefault (juce::AudioParameterChoice::getNormalisableRange(), info.defaultValue))
            {
            }

            const juce::NormalisableRange<float>& getNormalisableRange() const override { return guardedRange; }

        private:
            const juce::NormalisableRange<float> guardedRange;
        };

        std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const Info& info)
        {
            const auto attributes = juce::AudioParameterFloatAttributes()
                                        .withStringFromValueFunction ([&info] (float value, int)
                                                                      { return juce::String (info.toText (value)); })
                                        .withValueFromStringFunction ([&info] (const juce::String& text)
                                                                      { return valueOrDefault (info, text); });

            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (info.id, 1), info.getName(),
                                                                withNaNAsDefault (rangeOf (info), info.defaultValue),
                                                                info.defaultValue, attributes);
        }
    } // namespace

    //==============================================================================
    juce::NormalisableRange<float> rangeOf (const Info& parameter)
    {
        const auto& range = parameter.range;
        return { range.start, range.end, range.interval, range.skew() };
    }

    juce::StringArray choiceNamesOf (const Info& parameter)
    {
        juce::StringArray names;

        for (int i = 0; i < parameter.numChoices; ++i)
            names.add (juce::String::fromUTF8 (parameter.choices[i].name));

        return names;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout create()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        for (const auto* info : schluerf::Parameters::all)
        {
            if (info->isChoice())
                layout.add (std::make_unique<GuardedChoice> (*info));
            else
                layout.add (makeFloatParameter (*info));
        }

        return layout;
    }
} // namespace ParameterLayout
} // namespace processor
