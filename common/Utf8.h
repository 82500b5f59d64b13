#pragma once

#include <cstddef>
#include <string_view>

namespace schluerf
{

/** Length of the UTF-8 sequence at the start of bytes, or 0 when it is not one: a stray
    continuation byte, a cut-off sequence, an overlong form, a surrogate or a code point beyond
    U+10FFFF. */
std::size_t utf8SequenceLength (std::string_view bytes) noexcept;

/** Whether all the bytes are strict UTF-8, by the rules above. Texts from outside (a scale, a
    saved state, a file name) are checked with this before anything reads them as text. */
bool isStrictUtf8 (std::string_view bytes) noexcept;

} // namespace schluerf
