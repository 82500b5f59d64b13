#include "synth/ParameterRow.h"

#include "instrument/FactorySounds.h"

#include <cmath>
#include <limits>

namespace schluerf
{

namespace
{
    const Parameters::Info* infoOf (int index) noexcept
    {
        return index >= 0 && index < static_cast<int> (Parameters::all.size())
                   ? Parameters::all[static_cast<std::size_t> (index)]
                   : nullptr;
    }

    /** A value kept within the parameter's range and on its steps, as a host control leaves it. */
    float legalValue (const Parameters::Range& range, float value) noexcept
    {
        if (range.interval > 0.0f)
            value = range.start + range.interval * std::floor ((value - range.start) / range.interval + 0.5f);

        return value <= range.start || range.end <= range.start ? range.start
                                                                : (value >= range.end ? range.end : value);
    }
} // namespace

ParameterRow::ParameterRow()
    : values (Parameters::defaultValues())
{
}

void ParameterRow::set (int index, float plainValue) noexcept
{
    if (const auto* info = infoOf (index); info != nullptr && ! std::isnan (plainValue))
        values[static_cast<std::size_t> (index)] = legalValue (info->range, plainValue);
}

void ParameterRow::setExact (int index, float plainValue) noexcept
{
    if (infoOf (index) != nullptr)
        values[static_cast<std::size_t> (index)] = plainValue;
}

float ParameterRow::get (int index) const noexcept
{
    return infoOf (index) != nullptr ? values[static_cast<std::size_t> (index)] : 0.0f;
}

InstrumentSettings ParameterRow::settings() const noexcept
{
    InstrumentSettings settings;
    settings.sound = Parameters::soundSettingsOf (values);
    settings.cellar = values[Parameters::indexOf (Parameters::cellar)];
    settings.gainDecibels = values[Parameters::indexOf (Parameters::gain)];
    return settings;
}

int ParameterRow::count() noexcept
{
    return static_cast<int> (Parameters::all.size());
}

const char* ParameterRow::id (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->id : "";
}

const char* ParameterRow::name (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->name : "";
}

const char* ParameterRow::caption (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->caption : "";
}

const char* ParameterRow::tooltip (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr && info->tooltip != nullptr ? info->tooltip : "";
}

float ParameterRow::minimum (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->range.start : 0.0f;
}

float ParameterRow::maximum (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->range.end : 0.0f;
}

float ParameterRow::interval (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->range.interval : 0.0f;
}

float ParameterRow::skewCentre (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr && info->range.skewCentre.has_value() ? *info->range.skewCentre
                                                                 : std::numeric_limits<float>::quiet_NaN();
}

float ParameterRow::defaultValue (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->defaultValue : 0.0f;
}

int ParameterRow::choiceCount (int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->numChoices : 0;
}

const char* ParameterRow::choice (int index, int choice) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr && choice >= 0 && choice < info->numChoices ? info->choices[choice].name : "";
}

std::string ParameterRow::text (int index, float plainValue)
{
    const auto* info = infoOf (index);
    return info != nullptr ? info->toText (plainValue) : std::string();
}

int ParameterRow::programCount() noexcept
{
    return FactorySounds::getNumPrograms();
}

const char* ParameterRow::programName (int program) noexcept
{
    return FactorySounds::nameOfProgram (program);
}

float ParameterRow::programValue (int program, int index) noexcept
{
    const auto* info = infoOf (index);
    return info != nullptr ? FactorySounds::getProgramValue (program, *info) : 0.0f;
}

} // namespace schluerf
