#pragma once

#include "engine/BurpType.h"

#include <cstdint>
#include <string>

/** The bar counter's drinks, as every front end shows them: seven, one per octave from note 24
    (C1) to note 107 (B7), the heavy beer vessels for the low notes, the soft drinks for the high
    ones. While a note of its octave is held a drink fills up and, above burpingLevel, burps: it
    says its burp word with the note. */
namespace schluerf::Drinks
{
/** The outlines a drink can have; the two bottles share one. */
enum Shape
{
    barrel = 0,
    stein = 1,
    wheatGlass = 2,
    pilsGlass = 3,
    tumbler = 4,
    bottle = 5
};

/** The outlines' names, in the order of Shape. */
inline constexpr const char* shapeNames[] = { "barrel", "stein", "wheatGlass", "pilsGlass", "tumbler", "bottle" };

/** One drink on the counter: its name label, outline, unscaled size in pixels and liquid colour
    (ARGB). */
struct Drink
{
    const char* name; // UTF-8
    int shape;
    float width;
    float height;
    std::uint32_t colour;
};

inline constexpr int numGroups = 7;
inline constexpr int lowestNote = 24;
inline constexpr int notesPerGroup = 12;

/** The first and the last note of a group's octave. */
constexpr int firstNoteOf (int group)
{
    return lowestNote + notesPerGroup * group;
}

constexpr int lastNoteOf (int group)
{
    return firstNoteOf (group) + notesPerGroup - 1;
}

/** One drink per octave group, in group order. */
inline constexpr Drink drinks[numGroups] = {
    { "Bierfass", barrel, 92.0f, 100.0f, 0xff9a6232 },     // notes 24..35
    { "Maßkrug", stein, 66.0f, 100.0f, 0xffe39a1c },       // 36..47
    { "Weißbier", wheatGlass, 56.0f, 118.0f, 0xfff0a838 }, // 48..59
    { "Pils", pilsGlass, 56.0f, 104.0f, 0xfff4cb45 },      // 60..71
    { "Cola", tumbler, 60.0f, 92.0f, 0xff4b1d0c },         // 72..83
    { "Limo", bottle, 52.0f, 116.0f, 0xffffe04a },         // 84..95
    { "Sprudel", bottle, 50.0f, 116.0f, 0xffbfe6ff }       // 96..107
};

/** Above this level a drink burps: burp rings rise from it and it shows its speech bubble, once
    it knows a note to name. A bottle puts on its foam crown from this level on. */
inline constexpr float burpingLevel = 0.03f;

constexpr bool burps (float level)
{
    return level > burpingLevel;
}

/** The word a drink burps (UTF-8): the vowel (0 "u" to 4 "ä", kept within them) drawn out longer
    the lower the note. */
std::string burpWord (schluerf::Type type, int note, int vowelIndex);
} // namespace schluerf::Drinks
