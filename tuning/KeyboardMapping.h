#pragma once

#include "tuning/TuningResult.h"

#include <string_view>
#include <vector>

namespace schluerf
{

/** How the scale's degrees lie on the keys, as a Scala .kbm file describes it.

    Key k plays: i = k - middleKey, entry = i mod size (never negative), repetitions = floor (i / size),
    degree = map[entry] + repetitions * octaveDegree. With size 0 the mapping is linear: degree = i.
    referenceKey sounds at referenceFrequency; every other key lies as far from it as its degree's
    pitch lies from the reference key's. */
struct KeyboardMapping
{
    /** A map entry for a key that stays silent ("x" in the file). */
    static constexpr int unmapped = -1;

    /** Longest map. The keyboard has 128 keys, so a longer map cannot all be reached; the limit
        leaves room for generated files that pad their maps. */
    static constexpr int maxSize = 1024;

    /** Highest degree an entry or the octave degree may name. Degrees beyond the scale's size are
        fine (they climb by whole periods); the limit keeps every product of the rule finite. */
    static constexpr int maxDegree = 1000000;

    int size = 0;
    int firstKey = 0;
    int lastKey = 127;
    int middleKey = 60;
    int referenceKey = 69;
    double referenceFrequency = 440.0;

    /** How many degrees one repetition of the map climbs. 0 is allowed: every repetition then
        plays the same degrees, the map does not climb at all. Unused by a linear mapping. */
    int octaveDegree = 12;

    /** size entries: a degree of the scale, or unmapped. */
    std::vector<int> map;
};

/** Reads a .kbm text (UTF-8): comment lines begin with '!'; then, one per line, the map size, the
    first and last key to retune, the middle key, the reference key, the reference frequency in
    Hz, the octave degree, and size map entries (a degree, or x for a silent key). Keys are MIDI
    keys 0 to 127. Anything after the value on its line is a remark; blank lines are skipped,
    lines after the last entry ignored. The reference key must not fall on an x. */
TuningResult<KeyboardMapping> parseKeyboardMapping (std::string_view text);

} // namespace schluerf
