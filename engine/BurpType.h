#pragma once

#include <cstdint>

namespace schluerf
{

/** The four burp types, in the order of the processor's "Typ" choices. */
enum class Type : std::int32_t
{
    Bierbass = 0,
    Knurrer = 1,
    Blubberer = 2,
    Hickser = 3
};

} // namespace schluerf
