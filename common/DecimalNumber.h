#pragma once

#include <charconv>

#if ! defined(__cpp_lib_to_chars)
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#endif

namespace schluerf
{

/** Reads a number written with a decimal point exactly as std::from_chars does: no locale (a German
    system would otherwise want a decimal comma), no blanks or plus sign in front, correctly
    rounded, a value out of range reported as such.

    Debian's emscripten ships a C++ library whose from_chars reads integers only; there the same
    reading goes through strtod, in the "C" locale, the only one a WebAssembly module has. */
inline std::from_chars_result readDecimalNumber (const char* first, const char* last, double& value)
{
#if defined(__cpp_lib_to_chars)
    return std::from_chars (first, last, value);
#else
    const char* digits = first;
    if (digits != last && *digits == '-')
        ++digits;

    // What strtod would read beyond from_chars: blanks and a plus sign in front, hexadecimal.
    if (digits == last || *digits == '+' || *digits == ' ' || (*digits >= '\t' && *digits <= '\r'))
        return { first, std::errc::invalid_argument };

    std::string text (first, last);
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        text.resize (static_cast<std::size_t> (digits - first) + 1);

    errno = 0;
    char* end = nullptr;
    const double read = std::strtod (text.c_str(), &end);
    if (end == text.c_str())
        return { first, std::errc::invalid_argument };

    const char* after = first + (end - text.c_str());
    if (errno == ERANGE)
        return { after, std::errc::result_out_of_range };

    value = read;
    return { after, std::errc() };
#endif
}

} // namespace schluerf
