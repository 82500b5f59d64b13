/*
 * Checks bytes against strict UTF-8 by stepping from one sequence to the next: the length found
 * for a sequence leads to the next lead byte, and a length of 0 ends the walk as a failure.
 */
#include "common/Utf8.h"

namespace schluerf
{

std::size_t utf8SequenceLength (std::string_view bytes) noexcept
{
    const auto byteAt = [bytes] (std::size_t i) { return static_cast<unsigned char> (bytes[i]); };
    const unsigned char lead = byteAt (0);

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            high = 0x9F; // surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    }
    else
        return 0;

    // The size comes first, so that a cut-off sequence is refused before its missing second byte
    // is read. E0 80 80 is long enough but fails here, because 0x80 lies below the low of 0xA0.
    if (bytes.size() < length || byteAt (1) < low || byteAt (1) > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (byteAt (i) < 0x80 || byteAt (i) > 0xBF)
            return 0;

    return length;
}

bool isStrictUtf8 (std::string_view bytes) noexcept
{
    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto length = utf8SequenceLength (bytes.substr (i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace schluerf
