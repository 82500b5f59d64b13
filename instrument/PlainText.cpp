#include "instrument/PlainText.h"

#include "common/DecimalNumber.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace schluerf::PlainText
{
namespace
{
    bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    /** The number at the start of the text, read without a locale. Returns where it ends. */
    const char* readNumber (const char* start, const char* end, double& number) noexcept
    {
        const auto [afterNumber, error] = schluerf::readDecimalNumber (start, end, number);
        return error == std::errc() ? afterNumber : nullptr;
    }
} // namespace

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isSpace (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && isSpace (text.back()))
        text.remove_suffix (1);
    return text;
}

std::optional<double> readLeadingNumber (std::string_view text, std::string_view& rest)
{
    const auto number = trimmed (text);

    if (number.empty())
        return {};

    const char* start = number.data();
    const char* const end = start + number.size();

    // A plus sign is allowed, as people write "+3 dB"; the reader takes only the minus sign.
    if (*start == '+' && end - start > 1 && start[1] != '-')
        ++start;

    double value = 0.0;
    const char* const afterNumber = readNumber (start, end, value);

    if (afterNumber == nullptr || ! std::isfinite (value))
        return {};

    rest = std::string_view (afterNumber, static_cast<std::size_t> (end - afterNumber));
    return value;
}

std::string inSmallLetters (std::string_view text)
{
    std::string result (text);

    for (std::size_t i = 0; i < result.size(); ++i)
    {
        auto& c = result[i];

        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

        // Ä, Ö and Ü are C3 84, C3 96 and C3 9C in UTF-8; their small letters lie 0x20 above.
        const auto next = i + 1 < result.size() ? static_cast<unsigned char> (result[i + 1]) : 0u;
        if (static_cast<unsigned char> (c) == 0xc3 && (next == 0x84 || next == 0x96 || next == 0x9c))
            result[++i] = static_cast<char> (next + 0x20);
    }

    return result;
}

bool isWord (std::string_view text, std::string_view word)
{
    std::string withoutSpaces;

    for (const char c : text)
        if (c != ' ' && c != '\t')
            withoutSpaces += c;

    return inSmallLetters (withoutSpaces) == inSmallLetters (word);
}
} // namespace schluerf::PlainText
