#pragma once

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/Tuning.h"
#include "tuning/TuningResult.h"

namespace schluerf
{

/** Lays a scale on the keyboard as the mapping says.

    Degree d of the scale, written d = q * N + r with 0 <= r < N (q may be negative), lies q periods
    plus pitch r above the unison (pitch 0 is the unison itself). Each key sounds as far above or
    below the reference key as its degree lies from the reference key's degree.

    Without a mapping (nullptr) the scale is laid out linearly from middle C: key 60 plays degree 0
    at its equal-tempered pitch, 261.6255653 Hz, every key one degree above the key below, and all
    128 keys sound. A twelve-note scale thus keeps C where the musician expects it, and an
    equal-tempered scale of 100-cent steps gives back plain equal temperament exactly.

    Keys outside the mapping's first..last range stay silent: the mapping retunes only that range,
    and a key left at some other tuning among retuned ones would sound out of tune. Keys on an x
    stay silent as well. Silent keys keep their equal-tempered pitch in the table. A pitch beyond
    the 8 Hz..20 kHz limit is held at the limit; the key still sounds.

    Fails (with line 0, as there is no text) when the scale has no pitches or no period above the
    unison, the mapping contradicts itself, or the reference key falls on an x. */
TuningResult<Tuning> tuningFromScale (const ScalaScale& scale, const KeyboardMapping* mapping = nullptr);

} // namespace schluerf
