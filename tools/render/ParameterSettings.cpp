/*
 * Sets parameters from text and prints them as a table, with the instrument's own parameter
 * descriptions as the source of IDs, ranges and texts. Setting goes from ID to description to the
 * parameter in the processor's tree, then from text to a plain value that is checked before it is
 * normalised and handed over. Listing goes the other way, from normalised to plain values and
 * text, and lays the rows out in padded columns. Both use the same number format, so ranges in
 * error messages read like those in the table.
 */
#include "tools/render/ParameterSettings.h"

#include "processor/ParameterLayout.h"

#include <cmath>

namespace render
{

namespace
{
    // Gives both ends twice, as the plain numbers that can be typed and in the parameter's own
    // wording.
    juce::String describeRange (const schluerf::Parameters::Info& info)
    {
        const auto& range = info.range;
        return ParameterSettings::formatNumber (range.start) + " .. " + ParameterSettings::formatNumber (range.end) +
               " (" + info.toText (range.start) + " .. " + info.toText (range.end) + ")";
    }

    juce::Result outsideRange (const schluerf::Parameters::Info& info, const juce::String& valueText)
    {
        return juce::Result::fail ("the value " + valueText + " for " + info.id + " is outside the range " +
                                   describeRange (info));
    }

    // A choice is answered with its names, since a number range would not tell which words are
    // accepted.
    juce::Result unknownText (const schluerf::Parameters::Info& info, const juce::String& valueText)
    {
        if (info.isChoice())
            return juce::Result::fail ("'" + valueText + "' is not a value of " + info.id + " (one of: " +
                                       processor::ParameterLayout::choiceNamesOf (info).joinIntoString (", ") + ")");

        return juce::Result::fail ("'" + valueText + "' is not a value of " + info.id + " (range " +
                                   describeRange (info) + ")");
    }

    // The two spaces come on top of the width, so even the longest cell of a column stays apart
    // from the next.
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
        const auto* info = schluerf::Parameters::find (parameterId.toStdString());
        // An ID without a description and one the tree does not hold both end as null here and
        // share one message.
        auto* parameter = info != nullptr ? state.getParameter (info->id) : nullptr;

        if (parameter == nullptr)
        {
            juce::StringArray known;

            for (const auto* each : schluerf::Parameters::all)
                known.add (each->id);

            return juce::Result::fail ("unknown parameter '" + parameterId +
                                       "' (known: " + known.joinIntoString (", ") + ")");
        }

        const auto value = info->fromText (valueText.toStdString());

        if (! value.has_value())
            return unknownText (*info, valueText);

        // Compared in single precision, as the range is stored, so "0.2" is not below 0.2f.
        if (*value < info->range.start || *value > info->range.end)
            return outsideRange (*info, valueText);

        // A value such as 1.5 passes the range check but lies between two choices, so it is
        // refused rather than rounded to one of them.
        if (info->isChoice() && std::floor (*value) != *value)
            return juce::Result::fail (
                "the value " + valueText + " for " + info->id + " must be a choice index (0 .. " +
                juce::String (info->numChoices - 1) +
                ") or one of: " + processor::ParameterLayout::choiceNamesOf (*info).joinIntoString (", "));

        // JUCE parameters take values from 0 to 1, so the plain value is converted by the
        // parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*value));
        return juce::Result::ok();
    }

    juce::String describe (juce::AudioProcessorValueTreeState& state)
    {
        struct Row
        {
            juce::String id, name, range, defaultValue, current;
        };

        std::vector<Row> rows;
        rows.push_back ({ "ID", "Name", "Range", "Default", "Current" });

        for (const auto* info : schluerf::Parameters::all)
        {
            const auto* parameter = state.getParameter (info->id);

            if (parameter == nullptr)
                continue;

            // getValue() is normalised; without the conversion the column would not compare with
            // the range and default beside it.
            const auto currentPlain = parameter->convertFrom0to1 (parameter->getValue());

            Row row;
            row.id = info->id;
            row.name = info->getName();
            row.defaultValue = formatNumber (info->defaultValue) + " (" + info->toText (info->defaultValue) + ")";

            if (info->isChoice())
                row.range = "0 .. " + juce::String (info->numChoices - 1) + " (" +
                            processor::ParameterLayout::choiceNamesOf (*info).joinIntoString (", ") + ")";
            else
                row.range = describeRange (*info);

            // The current value comes last, alone in its column, so scripts can read the list too.
            row.current = formatNumber (currentPlain) + " (" + parameter->getCurrentValueAsText() + ")";
            rows.push_back (row);
        }

        // The heading row is measured too, so a column is at least as wide as its title.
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

    // Rounding to four places hides the noise of single precision: 0.8f, about 0.80000001 as a
    // double, gives 0.8. A value that rounds to nothing, such as 0.00001, gives 0.
    juce::String formatNumber (double value)
    {
        auto text = juce::String (value, 4);

        // Zeros go first and the point after them: 100.0000 becomes 100. and then 100. Without a
        // point the zeros belong to the number and must stay.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

        // A tiny negative value such as -0.00001 is rounded to -0.0000 and trimmed to -0, so its
        // sign is dropped here.
        return text == "-0" ? juce::String ("0") : text;
    }
} // namespace ParameterSettings
} // namespace render
