#pragma once

// Emscripten 3.1.6's C++ library reads integers with std::from_chars but not floating point
// numbers. The WebAssembly build includes this header in front of every source: it adds the
// reading of a double with from_chars' rules (no leading blanks or plus sign, no locale, "0x"
// read as a plain 0, correctly rounded, out of range reported), through the C library's strtod
// in its "C" locale, the only locale the module has.

#include <charconv>

#if defined(__EMSCRIPTEN__) && ! defined(__cpp_lib_to_chars)

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std
{
inline from_chars_result from_chars (const char* first, const char* last, double& value,
                                     chars_format = chars_format::general)
{
    const char* digits = first;
    if (digits != last && *digits == '-')
        ++digits;

    // What strtod would read beyond from_chars: blanks and a plus sign in front, hexadecimal.
    if (digits == last || *digits == '+' || *digits == ' ' || *digits == '\t' || *digits == '\n' || *digits == '\r' ||
        *digits == '\f' || *digits == '\v')
        return { first, errc::invalid_argument };

    std::string text (first, last);
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        text.resize (static_cast<std::size_t> (digits - first) + 1);

    errno = 0;
    char* end = nullptr;
    const double read = std::strtod (text.c_str(), &end);
    if (end == text.c_str())
        return { first, errc::invalid_argument };

    const char* after = first + (end - text.c_str());
    if (errno == ERANGE)
        return { after, errc::result_out_of_range };

    value = read;
    return { after, errc() };
}
} // namespace std

#endif
