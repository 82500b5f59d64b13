#include "tools/render/ParameterSettings.h"

#include "tools/render/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
/** How the texts of a parameter spell their numbers. */
enum class UnitFamily
{
    none,
    percent,
    time,
    decibels
};

struct Unit
{
    const char* symbol;
    double scale;
    UnitFamily family;
};

constexpr Unit units[] = {
    { "%", 0.01, UnitFamily::percent },
    { "ms", 0.001, UnitFamily::time },
    { "s", 1.0, UnitFamily::time },
    { "dB", 1.0, UnitFamily::decibels },
};

/** A text read as a number followed by an optional unit, e.g. "500 ms" or "-3 dB". */
struct NumberWithUnit
{
    double value = 0.0;
    double plainValue = 0.0;
    UnitFamily family = UnitFamily::none;
    bool hasUnit = false;
};

std::optional<NumberWithUnit> readNumberWithUnit (const juce::String& text)
{
    juce::String afterNumber;
    const auto read = readLeadingNumber (text, afterNumber);

    if (! read)
        return {};

    const double number = *read;
    NumberWithUnit result;
    result.value = number;
    result.plainValue = number;

    const auto rest = afterNumber.trim();

    if (rest.isEmpty())
        return result;

    for (const auto& unit : units)
    {
        if (rest.equalsIgnoreCase (unit.symbol))
        {
            result.plainValue = number * unit.scale;
            result.family = unit.family;
            result.hasUnit = true;
            return result;
        }
    }

    return {};
}

/** Texts compare without regard to letter case and spacing, so "80%" matches "80 %". */
juce::String comparable (const juce::String& text)
{
    return text.removeCharacters (" \t").toLowerCase();
}

juce::String textOf (const juce::RangedAudioParameter& parameter, float plainValue)
{
    return parameter.getText (parameter.convertTo0to1 (plainValue), 1024);
}

/** The family of units the parameter's texts use, judged by the text of its default value. */
UnitFamily unitFamilyOf (const juce::RangedAudioParameter& parameter)
{
    const auto defaultText = parameter.getText (parameter.getDefaultValue(), 1024);

    if (const auto reading = readNumberWithUnit (defaultText))
        return reading->family;

    return UnitFamily::none;
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return ParameterSettings::formatNumber (range.start) + " .. " + ParameterSettings::formatNumber (range.end) + " (" +
           textOf (parameter, range.start) + " .. " + textOf (parameter, range.end) + ")";
}

juce::Result outsideRange (const juce::RangedAudioParameter& parameter, const juce::String& valueText)
{
    return juce::Result::fail ("the value " + valueText + " for " + parameter.getParameterID() +
                               " is outside the range " + describeRange (parameter));
}

juce::Result unknownText (const juce::RangedAudioParameter& parameter, const juce::String& valueText)
{
    return juce::Result::fail ("'" + valueText + "' is not a value of " + parameter.getParameterID() + " (range " +
                               describeRange (parameter) + ")");
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

juce::Result applyChoice (juce::AudioParameterChoice& parameter, const juce::String& valueText)
{
    const auto index = parameter.choices.indexOf (valueText.trim(), true);

    if (index >= 0)
    {
        parameter = index;
        return juce::Result::ok();
    }

    if (const auto reading = readNumberWithUnit (valueText); reading.has_value() && ! reading->hasUnit)
    {
        const auto number = reading->value;

        if (number < 0.0 || number > parameter.choices.size() - 1)
            return outsideRange (parameter, valueText);

        if (std::floor (number) != number)
            return juce::Result::fail ("the value " + valueText + " for " + parameter.getParameterID() +
                                       " must be a choice index (0 .. " + juce::String (parameter.choices.size() - 1) +
                                       ") or one of: " + parameter.choices.joinIntoString (", "));

        parameter = (int) number;
        return juce::Result::ok();
    }

    return juce::Result::fail ("'" + valueText + "' is not a value of " + parameter.getParameterID() +
                               " (one of: " + parameter.choices.joinIntoString (", ") + ")");
}

/** Finds a value whose text reads like the given word ("endlos", "Weit", "Ö"). Several values
        share a word; the end of the range is taken where the word reaches it, otherwise the middle
        of the stretch of values that show it. */
std::optional<float> findValueForWord (const juce::RangedAudioParameter& parameter, const juce::String& word)
{
    const auto& range = parameter.getNormalisableRange();
    const auto wanted = comparable (word);
    const auto span = (double) range.end - (double) range.start;
    const auto numSteps = range.interval > 0.0f ? (int) std::lround (span / range.interval) : 1000;

    const auto valueAt = [&] (int step)
    { return (float) juce::jmin ((double) range.end, range.start + span * step / numSteps); };

    int firstMatch = -1;
    int lastMatch = -1;

    for (int step = 0; step <= numSteps; ++step)
    {
        const bool matches = comparable (textOf (parameter, valueAt (step))) == wanted;

        if (matches && firstMatch < 0)
            firstMatch = step;

        if (matches)
            lastMatch = step;
        else if (firstMatch >= 0)
            break;
    }

    if (firstMatch < 0)
        return {};

    if (firstMatch == 0)
        return range.start;

    if (lastMatch == numSteps)
        return range.end;

    return valueAt ((firstMatch + lastMatch + 1) / 2);
}

juce::Result applyContinuous (juce::RangedAudioParameter& parameter, const juce::String& valueText)
{
    const auto& range = parameter.getNormalisableRange();

    if (const auto reading = readNumberWithUnit (valueText))
    {
        // A bare number is a plain value; a number with a unit must use the units the
        // parameter itself shows, so "80 %" is refused for the gain.
        if (reading->hasUnit && reading->family != unitFamilyOf (parameter))
            return unknownText (parameter, valueText);

        // Compared in single precision, as the range is stored, so "0.2" is not below 0.2f.
        const auto plainValue = (float) reading->plainValue;

        if (plainValue < range.start || plainValue > range.end)
            return outsideRange (parameter, valueText);

        setPlainValue (parameter, plainValue);
        return juce::Result::ok();
    }

    if (const auto value = findValueForWord (parameter, valueText))
    {
        setPlainValue (parameter, *value);
        return juce::Result::ok();
    }

    return unknownText (parameter, valueText);
}

juce::String padded (const juce::String& text, int width)
{
    return text.paddedRight (' ', width) + "  ";
}
} // namespace

namespace ParameterSettings
{
juce::Result apply (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                    const juce::String& valueText)
{
    auto* parameter = state.getParameter (parameterId);

    if (parameter == nullptr)
    {
        juce::StringArray known;

        for (auto* each : state.processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (each))
                known.add (withId->getParameterID());

        return juce::Result::fail ("unknown parameter '" + parameterId + "' (known: " + known.joinIntoString (", ") +
                                   ")");
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        return applyChoice (*choice, valueText);

    return applyContinuous (*parameter, valueText);
}

juce::String describe (juce::AudioProcessor& processor)
{
    struct Row
    {
        juce::String id, name, range, defaultValue, current;
    };

    std::vector<Row> rows;
    rows.push_back ({ "ID", "Name", "Range", "Default", "Current" });

    for (auto* each : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (each);

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto defaultPlain = range.convertFrom0to1 (parameter->getDefaultValue());
        const auto currentPlain = range.convertFrom0to1 (parameter->getValue());

        Row row;
        row.id = parameter->getParameterID();
        row.name = parameter->getName (1024);
        row.defaultValue = formatNumber (defaultPlain) + " (" + textOf (*parameter, defaultPlain) + ")";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            row.range = "0 .. " + juce::String (choice->choices.size() - 1) + " (" +
                        choice->choices.joinIntoString (", ") + ")";
        else
            row.range = describeRange (*parameter);

        // The current value comes last, alone in its column, so scripts can read the list too.
        row.current = formatNumber (currentPlain) + " (" + parameter->getCurrentValueAsText() + ")";
        rows.push_back (row);
    }

    int idWidth = 0, nameWidth = 0, rangeWidth = 0, defaultWidth = 0;

    for (const auto& row : rows)
    {
        idWidth = juce::jmax (idWidth, row.id.length());
        nameWidth = juce::jmax (nameWidth, row.name.length());
        rangeWidth = juce::jmax (rangeWidth, row.range.length());
        defaultWidth = juce::jmax (defaultWidth, row.defaultValue.length());
    }

    juce::StringArray lines;

    for (const auto& row : rows)
        lines.add (padded (row.id, idWidth) + padded (row.name, nameWidth) + padded (row.range, rangeWidth) +
                   padded (row.defaultValue, defaultWidth) + row.current);

    return lines.joinIntoString ("\n");
}

juce::String formatNumber (double value)
{
    auto text = juce::String (value, 4);

    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}
} // namespace ParameterSettings
