#pragma once

#include "tuning/TuningResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace schluerf
{

/** A scale as a Scala .scl file describes it: the pitches above the unison 1/1, which is implied
    and not listed, in cents. The last pitch is the period (usually the octave, 1200 cents): the
    scale repeats every period. */
struct ScalaScale
{
    /** Most pitches a scale may have. Real scales have a few dozen; this keeps a file that claims
        a billion from costing anything. */
    static constexpr int maxPitches = 4096;

    /** Largest pitch, up or down, in cents (about 833 octaves). A ratio of two 64-bit numbers
        stays far below; the limit keeps every sum the keyboard mapping makes finite. */
    static constexpr double maxAbsCents = 1.0e6;

    std::string description;
    std::vector<double> cents;

    double period() const noexcept { return cents.empty() ? 0.0 : cents.back(); }
};

/** Reads a .scl text (UTF-8). Comment lines begin with '!'. The first other line is the
    description (it may be blank), then the number of pitches, then that many pitch lines. A pitch
    with a point is in cents ("701.955", "-5.0", "1200."); otherwise it is a ratio "3/2" or a
    whole number "5" (5/1), and must be positive. Anything after the number on its line is a
    remark. Blank lines after the description carry nothing and are skipped; lines after the last
    pitch are ignored. The period must lie above the unison, or the scale would not climb. */
TuningResult<ScalaScale> parseScalaScale (std::string_view text);

/** Equal temperament as a scale: twelve steps of 100 cents to the octave, the scale a keyboard
    mapping lays out when no scale of its own comes with it. Without a mapping, tuningFromScale()
    gives back exactly the default Tuning() from it. */
ScalaScale equalTemperamentScale();

} // namespace schluerf
