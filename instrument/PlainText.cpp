#include "instrument/PlainText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#if ! defined(__cpp_lib_to_chars)
#include <locale>
#include <sstream>
#endif

namespace PlainText
{
namespace
{
    bool isSpace (char c) noexcept
    {
        return c == ' ' || (c >= '\t' && c <= '\r');
    }

    bool isDigit (char c) noexcept
    {
        return c >= '0' && c <= '9';
    }

#if ! defined(__cpp_lib_to_chars)
    /** A number's text as it starts the text, or nothing: digits with an optional point (at least
        one digit), then an exponent if digits follow its "e". */
    std::string_view decimalAtStart (std::string_view text) noexcept
    {
        std::size_t end = text.empty() || text[0] != '-' ? 0 : 1;
        std::size_t digits = 0;

        for (; end < text.size() && isDigit (text[end]); ++end)
            ++digits;

        if (end < text.size() && text[end] == '.')
            for (++end; end < text.size() && isDigit (text[end]); ++end)
                ++digits;

        if (digits == 0)
            return {};

        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            auto exponentEnd = end + 1;
            if (exponentEnd < text.size() && (text[exponentEnd] == '+' || text[exponentEnd] == '-'))
                ++exponentEnd;
            if (exponentEnd < text.size() && isDigit (text[exponentEnd]))
            {
                while (exponentEnd < text.size() && isDigit (text[exponentEnd]))
                    ++exponentEnd;
                end = exponentEnd;
            }
        }

        return text.substr (0, end);
    }
#endif

    /** The number at the start of the text as the C++ library reads it without a locale; where the
        library cannot read floating point numbers that way (the WebAssembly build's), the same
        digits read through a stream in the classic locale. Returns where the number ends. */
    const char* readNumber (const char* start, const char* end, double& number) noexcept
    {
#if defined(__cpp_lib_to_chars)
        const auto [afterNumber, error] = std::from_chars (start, end, number);
        return error == std::errc() ? afterNumber : nullptr;
#else
        // "inf" and "nan" give no finite number either way.
        const auto digits = decimalAtStart (std::string_view (start, static_cast<std::size_t> (end - start)));
        if (digits.empty())
            return nullptr;

        std::istringstream stream{ std::string (digits) };
        stream.imbue (std::locale::classic());
        stream >> number;
        return stream.fail() ? nullptr : start + digits.size();
#endif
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
} // namespace PlainText
