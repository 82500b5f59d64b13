#pragma once

#include <optional>
#include <string>
#include <string_view>

/** Reading and comparing the short texts of the parameter table and the sounds' names: UTF-8, the
    same whatever the locale of the host. */
namespace schluerf::PlainText
{
/** Reads a finite number at the start of a text (after leading white space), always with a point
    as the decimal separator: an optional sign (a plus too, as people write "+3 dB"), digits with an
    optional point, an optional exponent. On success `rest` holds what follows the number up to the
    text's trailing white space, untouched; nothing is returned for no number, an overflow or a
    value that is not finite. */
std::optional<double> readLeadingNumber (std::string_view text, std::string_view& rest);

/** The text without white space (space, tab, line breaks) at either end. */
std::string_view trimmed (std::string_view text) noexcept;

/** The text in small letters: the Latin letters and the German umlauts Ä, Ö and Ü; every other
    byte as it is. */
std::string inSmallLetters (std::string_view text);

/** Whether a text is the word, letter case and every space and tab aside ("E N D L O S"). */
bool isWord (std::string_view text, std::string_view word);
} // namespace schluerf::PlainText
