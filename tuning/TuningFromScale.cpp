/*
 * Turns a scale and an optional mapping into a pitch or silence for every key. The inputs are
 * checked first and then reduced to one Layout, so that linear and mapped keyboards share the same
 * loop. In that loop degreeOf() takes a key to a degree and centsOf() takes the degree to cents;
 * the distance from the reference key's cents is then added to the reference pitch. Both helpers
 * divide and index without checks of their own, so problemWith() must have passed before either is
 * called.
 */
#include "tuning/TuningFromScale.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace schluerf
{

namespace
{
    /** What the rule needs of a mapping, linear or not. */
    struct Layout
    {
        int size = 0;
        int firstKey = 0;
        int lastKey = Tuning::numKeys - 1;
        int middleKey = 60;
        int referenceKey = 60;
        // Given directly as a pitch, not through a frequency, so no logarithm rounds it: with
        // 100-cent steps key 69 becomes exactly 60 + 900 / 100 = 69.
        double referencePitch = 60.0;
        std::int64_t octaveDegree = 0;
        // Borrowed from the caller's mapping. degreeOf() follows it only when size is not 0, so
        // the linear layout can leave it null.
        const std::vector<int>* map = nullptr;
    };

    std::int64_t floorDivide (std::int64_t a, std::int64_t b) noexcept
    {
        // C++ division rounds towards zero, which would be wrong below the middle key: -1 / 12
        // gives 0 with remainder -1, so q is lowered to -1. An exact -12 / 12 stays -1.
        const auto q = a / b;
        return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
    }

    /** The degree key plays, or nothing for a key on an x. */
    std::optional<std::int64_t> degreeOf (int key, const Layout& layout) noexcept
    {
        const int i = key - layout.middleKey;
        if (layout.size == 0)
            return i;

        // With size 12 and middle key 60, key 59 has i = -1: repetitions is -1 and entry is -1 +
        // 12 = 11, the last entry of the repetition below. Flooring keeps entry within 0..size -
        // 1.
        const auto repetitions = floorDivide (i, layout.size);
        const auto entry = static_cast<std::size_t> (i - repetitions * layout.size);
        const int degree = (*layout.map)[entry];
        if (degree < 0)
            return std::nullopt;

        return degree + repetitions * layout.octaveDegree;
    }

    double centsOf (std::int64_t degree, const ScalaScale& scale) noexcept
    {
        const auto n = static_cast<std::int64_t> (scale.cents.size());
        // In a scale of twelve 100-cent steps degree -1 gives q = -1 and r = 11, so -1200 + 1100 =
        // -100 cents. The unison is not stored, hence r = 0 adds nothing and pitch r sits at index
        // r - 1.
        const auto q = floorDivide (degree, n);
        const auto r = degree - q * n;
        return static_cast<double> (q) * scale.period() +
               (r == 0 ? 0.0 : scale.cents[static_cast<std::size_t> (r - 1)]);
    }

    TuningResult<Tuning> failure (std::string message)
    {
        TuningResult<Tuning> result;
        result.error = { 0, std::move (message) };
        return result;
    }

    bool isKey (int key) noexcept
    {
        return key >= 0 && key < Tuning::numKeys;
    }

    /** The scale or mapping may have been built by hand rather than read: check what the rule relies on. */
    std::optional<std::string> problemWith (const ScalaScale& scale, const KeyboardMapping* mapping)
    {
        if (scale.cents.empty())
            return "Die Skala hat keine Töne.";

        if (static_cast<int> (scale.cents.size()) > ScalaScale::maxPitches)
            return "Die Skala hat zu viele Töne (höchstens 4096).";

        // The negated comparison also rejects NaN, which would pass a plain "greater than" test.
        for (const double cents : scale.cents)
            if (! (std::abs (cents) <= ScalaScale::maxAbsCents))
                return "Ein Ton der Skala liegt zu weit vom Grundton.";

        if (! (scale.period() > 0.0))
            return "Der letzte Ton der Skala (die Periode) muss höher als 1/1 sein.";

        if (mapping == nullptr)
            return std::nullopt;

        const auto& m = *mapping;
        // degreeOf() indexes the map with any entry below size, so the two lengths must agree
        // exactly.
        if (m.size < 0 || m.size > KeyboardMapping::maxSize || static_cast<int> (m.map.size()) != m.size)
            return "Die Tastenbelegung ist unvollständig.";

        if (! isKey (m.firstKey) || ! isKey (m.lastKey) || ! isKey (m.middleKey) || ! isKey (m.referenceKey) ||
            m.firstKey > m.lastKey)
            return "Die Tasten der Belegung müssen zwischen 0 und 127 liegen.";

        if (! (m.referenceFrequency > 0.0) || ! std::isfinite (m.referenceFrequency))
            return "Die Bezugsfrequenz muss größer als 0 Hz sein.";

        if (m.octaveDegree < 0 || m.octaveDegree > KeyboardMapping::maxDegree)
            return "Die Oktavstufe muss zwischen 0 und 1000000 liegen.";

        for (const int degree : m.map)
            if (degree < KeyboardMapping::unmapped || degree > KeyboardMapping::maxDegree)
                return "Eine Stufe der Belegung muss zwischen 0 und 1000000 liegen.";

        return std::nullopt;
    }
} // namespace

TuningResult<Tuning> tuningFromScale (const ScalaScale& scale, const KeyboardMapping* mapping)
{
    if (auto problem = problemWith (scale, mapping))
        return failure (std::move (*problem));

    Layout layout;
    if (mapping != nullptr)
    {
        layout.size = mapping->size;
        layout.firstKey = mapping->firstKey;
        layout.lastKey = mapping->lastKey;
        layout.middleKey = mapping->middleKey;
        layout.referenceKey = mapping->referenceKey;
        layout.referencePitch = Tuning::pitchOfFrequency (mapping->referenceFrequency);
        // A formal octave of 0 is the scale's own period: one repetition of the map climbs by
        // the degree of the scale's last pitch.
        layout.octaveDegree =
            mapping->octaveDegree == 0 ? static_cast<std::int64_t> (scale.cents.size()) : mapping->octaveDegree;
        layout.map = &mapping->map;
    }

    // The reference key may lie outside firstKey..lastKey: it then stays silent itself but still
    // anchors the pitch of the others. Only an x leaves it without a degree to measure from.
    const auto referenceDegree = degreeOf (layout.referenceKey, layout);
    if (! referenceDegree)
        return failure ("Die Bezugstaste " + std::to_string (layout.referenceKey) +
                        " ist mit x belegt; sie muss einen Ton haben.");

    const double referenceCents = centsOf (*referenceDegree, scale);

    Tuning tuning;
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const auto index = static_cast<std::size_t> (key);
        const auto degree = degreeOf (key, layout);
        if (key < layout.firstKey || key > layout.lastKey || ! degree)
        {
            tuning.mapped[index] = false;
            continue;
        }

        // Computed in double from the reference, rounded to float once.
        tuning.setPitch (key, layout.referencePitch + (centsOf (*degree, scale) - referenceCents) / 100.0);
    }

    TuningResult<Tuning> result;
    result.value = tuning;
    return result;
}

} // namespace schluerf
