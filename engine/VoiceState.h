#pragma once

#include "engine/Bubble.h"
#include "engine/Svf.h"
#include "engine/VoiceControl.h"

#include <cstdint>

namespace schluerf
{

// The sample loop's running values that are one float each, with what a fresh voice holds; the
// voice bank keeps, loads and stores them by going through this list.
#define SCHLUERF_SIGNAL_VALUES(X)                                                                                      \
    X (pulsePhase, 0.0f)                                                                                               \
    X (increment, 0.0f)                                                                                                \
    X (prevPulse, 0.0f)                                                                                                \
    X (cycleGain, 1.0f)                                                                                                \
    X (cycleJitter, 0.0f)                                                                                              \
    X (meanSquare, 0.0f)                                                                                               \
    X (flutterPhase, 0.0f)                                                                                             \
    X (hiccupPhase, 0.0f)                                                                                              \
    X (gurgleLevel, 0.0f)                                                                                              \
    X (gurgleTarget, 0.0f)                                                                                             \
    X (envelope, 0.0f)                                                                                                 \
    X (releaseProgress, 0.0f)                                                                                          \
    X (dcIn, 0.0f)                                                                                                     \
    X (dcOut, 0.0f)

/** The row of each one-float running value in the voice bank's lanes. */
namespace signalRow
{
    enum Row : int
    {
        SCHLUERF_SIGNAL_VALUES (SCHLUERF_NAME_ROW) count
    };
} // namespace signalRow

/** The sample loop's running state: oscillators, filters, bubbles and envelope. */
struct SignalState
{
    SCHLUERF_SIGNAL_VALUES (SCHLUERF_DECLARE_FLOAT)

    std::uint32_t rng = 0x9E3779B9u;
    std::int32_t controlCountdown = 0;
    std::int32_t gurgleCountdown = 0;
    bool active = false;
    bool oddCycle = false;

    Svf throatFilter;
    Svf formant1Filter;
    Svf formant2Filter;
    Svf formant3Filter;
    Svf aspirationFilter;
    Svf burstFilter;
    Svf hissFilter;

    Bubble bubbles[4];
};

/** Everything a burp voice keeps from sample to sample. */
struct VoiceState
    : VoiceControl
    , SignalState
{
};

} // namespace schluerf
