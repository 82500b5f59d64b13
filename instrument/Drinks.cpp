/*
 * Builds a burp word by wrapping a type's fixed consonants around a vowel repeated more often for
 * lower notes.
 */
#include "instrument/Drinks.h"

#include "instrument/Parameters.h"

#include <algorithm>
#include <iterator>

namespace schluerf::Drinks
{
namespace
{
    std::string repeated (const std::string& text, int count)
    {
        std::string run;
        for (int i = 0; i < count; ++i)
            run += text;
        return run;
    }
} // namespace

std::string burpWord (schluerf::Type type, int note, int vowelIndex)
{
    const auto lastVowel = static_cast<int> (std::size (Parameters::vowels)) - 1;
    const std::string vowel (Parameters::vowels[std::clamp (vowelIndex, 0, lastVowel)].small);
    // Notes up to 47 get four vowels, 48 to 71 three, higher ones two: Bierbass at note 24 with
    // "u" gives "Ruuuulps!".
    const int count = note < 48 ? 4 : (note < 72 ? 3 : 2);
    const auto run = repeated (vowel, count);

    switch (type)
    {
        case schluerf::Type::Bierbass:
            return "R" + run + "lps!";
        case schluerf::Type::Knurrer:
            return "Grr" + run + "rgh!";
        case schluerf::Type::Blubberer:
            return "Gluck" + repeated (vowel, count - 1) + "rps!";
        case schluerf::Type::Hickser:
            break;
    }

    // Reached by Hickser, whose word does not depend on the note.
    return "H" + vowel + "ck-h" + vowel + "ck!";
}
} // namespace schluerf::Drinks
