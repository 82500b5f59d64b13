/*
 * Keeps one plain value per parameter, in the order of Parameters::all, and answers questions
 * about the parameters by the same index. Values enter through set(), which sends them over the
 * host's scale, or through setExact(), which stores them untouched; settings() gathers the row
 * into what the instrument takes. The static functions read only the parameter table and the
 * factory sounds, never the row's own values. An index outside the table is harmless throughout:
 * nothing is written, and the answer is empty, 0 or not-a-number.
 */
#include "synth/ParameterRow.h"

#include "instrument/FactorySounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace schluerf
{

namespace
{
    // The one place where an index is checked; the functions below test its result for null before
    // they touch the table or the row.
    const schluerf::Parameters::Info* infoOf (int index) noexcept
    {
        return index >= 0 && index < static_cast<int> (schluerf::Parameters::all.size())
                   ? schluerf::Parameters::all[static_cast<std::size_t> (index)]
                   : nullptr;
    }

    float clamp01 (float x) noexcept
    {
        // Not-a-number fails both comparisons and comes out unchanged, which is why snap() deals
        // with it beforehand.
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }

    /** How a plug-in host moves a parameter: on a normalised 0..1 scale, the knob's range mapped
        onto it (with its skew, where the middle of the travel stands for the skew centre), and
        values kept on the range's steps. A host control's value goes through this scale and
        back, and the plug-in then reads it back through the scale once more; the values the
        instrument plays are the ones that come out, which may lie a float step away from the
        value asked for. */
    struct HostScale
    {
        const schluerf::Parameters::Info& info;

        float skew() const noexcept
        {
            const auto& range = info.range;
            if (info.isChoice() || ! range.skewCentre.has_value())
                return 1.0f;
            // Solves p^k = 0.5 for the skew centre's proportion p. In a range 0..100 with its
            // centre at 25, p is 0.25 and k = log 0.5 / log 0.25 = 0.5. The centre must lie
            // strictly between the ends: at the upper end the divisor would be log 1 = 0.
            return std::log (0.5f) / std::log ((*range.skewCentre - range.start) / (range.end - range.start));
        }

        /** A value on the range's steps, within the range; not a number gives the default. */
        float snap (float v) const noexcept
        {
            if (std::isnan (v))
                return info.defaultValue;

            const auto& range = info.range;
            // Choices are whole numbers. Halfway values go to the even neighbour in the default
            // rounding mode, so 2.5 becomes 2.
            if (info.isChoice())
                return std::nearbyint (std::clamp (v, range.start, range.end));

            // Steps count from the range's start, not from zero: with start 1 and interval 2, the
            // value 4.2 is 1.6 steps up, rounds to 2 and gives 5. An interval of 0 leaves the
            // value between steps.
            if (range.interval > 0.0f)
                v = range.start + range.interval * std::floor ((v - range.start) / range.interval + 0.5f);
            // Limits after rounding, since the nearest step may lie past the end: in 0..10 with
            // interval 4, the value 10 rounds to 12 and is brought back to 10.
            return (v <= range.start || range.end <= range.start) ? range.start : (v >= range.end ? range.end : v);
        }

        float toProportion (float v) const noexcept
        {
            const auto& range = info.range;
            // A choice's proportion is its index over the last index, so choice 2 with a range end
            // of 4 sits at 0.5.
            if (info.isChoice())
                return clamp01 (std::clamp (v / range.end, 0.0f, 1.0f));

            const float proportion = clamp01 ((v - range.start) / (range.end - range.start));
            const float k = skew();
            // Below 1 the exponent gives the low values more of the travel: with k = 0.5, a
            // quarter of the range sits at half the travel.
            return clamp01 (k == 1.0f ? proportion : std::pow (proportion, k));
        }

        float fromProportion (float proportion) const noexcept
        {
            const auto& range = info.range;
            proportion = clamp01 (proportion);
            if (info.isChoice())
                return std::clamp (proportion * range.end, 0.0f, range.end);

            const float k = skew();
            // The inverse of the power in toProportion(): 0.5 with k = 0.5 gives exp (log 0.5 /
            // 0.5) = 0.25. Zero is left out because its logarithm is minus infinity; it stays the
            // range's start.
            if (k != 1.0f && proportion > 0.0f)
                proportion = std::exp (std::log (proportion) / k);
            return range.start + (range.end - range.start) * proportion;
        }

        // Snapping comes before the scale here and after it in plain(), where it also removes the
        // small error of the logarithm and the power.
        float normalised (float v) const noexcept { return toProportion (snap (v)); }
        float plain (float proportion) const noexcept { return snap (fromProportion (proportion)); }

        /** What the plug-in plays after a host set the parameter to this value. */
        float afterHostSet (float v) const noexcept
        {
            // In a range 0..100 with centre 25 and interval 1, the value 25.3 snaps to 25, becomes
            // proportion 0.5 and returns as 25; the second pass starts from that result.
            const float held = plain (normalised (v));
            return plain (normalised (held));
        }

        /** What the plug-in plays before anything set the parameter: its default through the
            scale and back. */
        float atDefault() const noexcept { return plain (normalised (info.defaultValue)); }
    };
} // namespace

ParameterRow::ParameterRow()
{
    // One trip through the scale, where set() makes two, so a parameter nobody touched can differ
    // in its last bits from one set to its default.
    for (std::size_t i = 0; i < schluerf::Parameters::all.size(); ++i)
        values[i] = HostScale{ *schluerf::Parameters::all[i] }.atDefault();
}

void ParameterRow::set (int index, float plainValue) noexcept
{
    // Not-a-number is turned away here and the old value stays; snap() would replace it with the
    // default.
    if (const auto* info = infoOf (index); info != nullptr && ! std::isnan (plainValue))
        values[static_cast<std::size_t> (index)] = HostScale{ *info }.afterHostSet (plainValue);
}

void ParameterRow::setExact (int index, float plainValue) noexcept
{
    // Neither snapped nor limited, so the caller answers for the range: settings() hands the value
    // on as it is.
    if (infoOf (index) != nullptr)
        values[static_cast<std::size_t> (index)] = plainValue;
}

float ParameterRow::get (int index) const noexcept
{
    return infoOf (index) != nullptr ? values[static_cast<std::size_t> (index)] : 0.0f;
}

InstrumentSettings ParameterRow::settings() const noexcept
{
    // A copy of the row as it stands: a later set() reaches the instrument only when new settings
    // are made and passed to it.
    InstrumentSettings settings;
    settings.sound = schluerf::Parameters::soundSettingsOf (values);
    // The cellar and the gain have fields of their own because the output stage uses them, not the
    // voices.
    settings.cellar = values[schluerf::Parameters::indexOf (schluerf::Parameters::cellar)];
    settings.gainDecibels = values[schluerf::Parameters::indexOf (schluerf::Parameters::gain)];
    return settings;
}

int ParameterRow::count() noexcept
{
    return static_cast<int> (schluerf::Parameters::all.size());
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
    // A parameter may come without a tooltip; the null in the table becomes an empty text, so
    // callers can use the result directly.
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
    // Not-a-number stands for an even scale, as 0 could be a real centre. It must be tested with
    // std::isnan, since it compares unequal even to itself.
    const auto* info = infoOf (index);
    return info != nullptr && info->range.skewCentre.has_value() ? *info->range.skewCentre
                                                                 : std::numeric_limits<float>::quiet_NaN();
}

float ParameterRow::defaultValue (int index) noexcept
{
    const auto* info = infoOf (index);
    // The table's own number, not passed through the host's scale, so it may lie a float step away
    // from what a new row holds.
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
    // The order of the tests matters: the choice is compared with the count before the array is
    // read.
    return info != nullptr && choice >= 0 && choice < info->numChoices ? info->choices[choice].name : "";
}

const char* ParameterRow::choiceTooltip (int index, int choice) noexcept
{
    const auto* info = infoOf (index);
    // Null here means either no such choice or a choice without a tooltip; both end as an empty
    // text.
    const char* tooltip =
        info != nullptr && choice >= 0 && choice < info->numChoices ? info->choices[choice].tooltip : nullptr;
    return tooltip != nullptr ? tooltip : "";
}

const char* ParameterRow::choiceHint (int index, int choice) noexcept
{
    const auto* info = infoOf (index);
    const char* hint =
        info != nullptr && choice >= 0 && choice < info->numChoices ? info->choices[choice].hint : nullptr;
    return hint != nullptr ? hint : "";
}

std::string ParameterRow::text (int index, float plainValue)
{
    const auto* info = infoOf (index);
    // Writes out the value it is given, without snapping it or looking at the row, so a value can
    // be shown before it is set.
    return info != nullptr ? info->toText (plainValue) : std::string();
}

int ParameterRow::programCount() noexcept
{
    return schluerf::FactorySounds::getNumPrograms();
}

const char* ParameterRow::programName (int program) noexcept
{
    return schluerf::FactorySounds::nameOfProgram (program);
}

float ParameterRow::programValue (int program, int index) noexcept
{
    const auto* info = infoOf (index);
    // Only looks the value up; to load a program into a row, each value has to go through set() or
    // setExact().
    return info != nullptr ? schluerf::FactorySounds::getProgramValue (program, *info) : 0.0f;
}

} // namespace schluerf
