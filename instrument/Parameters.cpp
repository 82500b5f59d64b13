#include "instrument/Parameters.h"

#include "instrument/PlainText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <locale>
#include <sstream>

namespace schluerf::Parameters
{
namespace
{
    constexpr const char* endlessWord = "endlos";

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
    std::optional<float> numberInUnits (std::string_view text, std::initializer_list<Unit> units)
    {
        std::string_view afterNumber;
        const auto number = PlainText::readLeadingNumber (text, afterNumber);

        if (! number.has_value())
            return {};

        const auto unit = PlainText::trimmed (afterNumber);

        if (unit.empty())
            return static_cast<float> (*number);

        for (const auto& each : units)
            if (PlainText::inSmallLetters (unit) == PlainText::inSmallLetters (each.symbol))
                return static_cast<float> (*number * each.factor);

        return {};
    }

    /** The nearest whole number, halves to the even one, as hosts have always been shown the
        texts: the value put into the low bits of a double whose exponent leaves no fraction. Out
        of the range of an int (and not a number) it gives what those low bits hold. */
    int nearestWhole (float value) noexcept
    {
        const double shifted = static_cast<double> (value) + 6755399441055744.0;
        std::uint64_t bits = 0;
        std::memcpy (&bits, &shifted, sizeof (bits));
        return static_cast<std::int32_t> (static_cast<std::uint32_t> (bits & 0xffffffffu));
    }

    /** A number with a fixed count of decimals and a point, whatever the locale. */
    std::string withDecimals (double value, int decimals)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        stream.setf (std::ios_base::fixed);
        stream.precision (decimals);
        stream << value;
        return stream.str();
    }

    /** Below one second in milliseconds, from there on in seconds. A value a hair below one second
        (where a knob's steps can land) would round to "1000 ms"; it reads as a second, as it sounds. */
    std::string timeText (float seconds, int decimals)
    {
        const auto milliseconds = nearestWhole (seconds * 1000.0f);
        if (milliseconds < 1000)
            return std::to_string (milliseconds) + " ms";
        return withDecimals (static_cast<double> (seconds), decimals) + " s";
    }
} // namespace

//==============================================================================
float Range::skew() const noexcept
{
    if (! skewCentre.has_value())
        return 1.0f;
    return std::log (0.5f) / std::log ((*skewCentre - start) / (end - start));
}

int Info::choiceIndexOf (float plainValue) const noexcept
{
    if (std::isnan (plainValue))
        return 0;
    return static_cast<int> (std::clamp (plainValue, 0.0f, static_cast<float> (numChoices - 1)));
}

std::string Info::toText (float plainValue) const
{
    if (isChoice())
        return choices[choiceIndexOf (plainValue)].name;

    return valueToText (plainValue);
}

std::optional<float> Info::fromText (std::string_view text) const
{
    if (! isChoice())
        return textToValue (text);

    for (int i = 0; i < numChoices; ++i)
        if (PlainText::isWord (text, choices[i].name))
            return static_cast<float> (i);

    return numberInUnits (text, {});
}

const Info* find (std::string_view id) noexcept
{
    for (const auto* info : all)
        if (id == info->id)
            return info;

    return nullptr;
}

Values defaultValues() noexcept
{
    Values values{};
    for (std::size_t i = 0; i < all.size(); ++i)
        values[i] = all[i]->defaultValue;
    return values;
}

schluerf::SoundSettings soundSettingsOf (const Values& values) noexcept
{
    schluerf::SoundSettings settings;

    for (std::size_t i = 0; i < all.size(); ++i)
        if (const auto setting = all[i]->setting)
            settings.*setting = values[i];

    settings.type = burpTypeOf (values[indexOf (type)]);
    settings.oneShot = isOneShot (values[indexOf (mode)]);
    return settings;
}

//==============================================================================
std::string percentText (float value)
{
    return std::to_string (nearestWhole (value * 100.0f)) + " %";
}

std::string lengthText (float seconds)
{
    if (seconds >= schluerf::kEndlessFrom)
        return endlessWord;
    return timeText (seconds, 1);
}

std::string vowelText (float position)
{
    return vowels[vowelIndexOf (position)].name;
}

std::string throatText (float value)
{
    if (value < -0.33f)
        return narrowThroat.text;
    if (value > 0.33f)
        return wideThroat.text;
    return normalThroat.text;
}

std::string releaseText (float seconds)
{
    return timeText (seconds, 2);
}

std::string gainText (float decibels)
{
    return withDecimals (static_cast<double> (decibels), 1) + " dB";
}

//==============================================================================
std::optional<float> percentFromText (std::string_view text)
{
    return numberInUnits (text, { { "%", 0.01 } });
}

std::optional<float> lengthFromText (std::string_view text)
{
    if (PlainText::isWord (text, endlessWord))
        return length.range.end;

    return numberInUnits (text, { { "ms", 0.001 }, { "s", 1.0 } });
}

std::optional<float> vowelFromText (std::string_view text)
{
    for (const auto& each : vowels)
        if (PlainText::isWord (text, each.name))
            return each.position;

    return numberInUnits (text, {});
}

std::optional<float> throatFromText (std::string_view text)
{
    for (const auto& word : { narrowThroat, normalThroat, wideThroat })
        if (PlainText::isWord (text, word.text))
            return word.value;

    return numberInUnits (text, {});
}

std::optional<float> releaseFromText (std::string_view text)
{
    return numberInUnits (text, { { "ms", 0.001 }, { "s", 1.0 } });
}

std::optional<float> gainFromText (std::string_view text)
{
    return numberInUnits (text, { { "dB", 1.0 } });
}

//==============================================================================
schluerf::Type burpTypeOf (float value) noexcept
{
    return static_cast<schluerf::Type> (type.choiceIndexOf (value));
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
    return static_cast<int> (std::lround (std::clamp (value * 4.0f, 0.0f, 4.0f)));
}
} // namespace schluerf::Parameters
