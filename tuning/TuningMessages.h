#pragma once

#include "tuning/Tuning.h"

#include <array>
#include <cstdint>

namespace schluerf
{

/** The name a bulk tuning dump carries: 16 ASCII characters and a terminating zero. */
using TuningName = std::array<char, 17>;

/** What a tuning that MIDI Tuning Standard messages made is called when no bulk dump named it. */
inline constexpr const char* midiTuningName = "MIDI-Stimmung";

/** Applies a MIDI Tuning Standard system-exclusive message to the tuning, in place. Safe on the
    audio thread: it does not allocate, lock or throw.

    data and size are the message's body as it arrives between F0 and F7 (both excluded); a buffer
    that still has its F0 at the start and F7 at the end is accepted as well. Understood, as
    universal real-time (7F) or non-real-time (7E) messages of sub-ID 08 for any device ID (the
    instrument has no device ID of its own and listens to all):

      02  single-note tuning change (real time):    7F dev 08 02 tt ll [kk xx yy zz] * ll
      07  single-note tuning change with bank:      7E|7F dev 08 07 bb tt ll [kk xx yy zz] * ll
      01  bulk tuning dump (non-real time):         7E dev 08 01 tt <16 name bytes> [xx yy zz] * 128 cs
      08  scale/octave tuning, one byte per note:   7E|7F dev 08 08 ff gg hh <12 bytes>
      09  scale/octave tuning, two bytes per note:  7E|7F dev 08 09 ff gg hh <12 pairs msb lsb>

    A frequency xx yy zz is key xx plus (yy * 128 + zz) / 16384 of a semitone; 7F 7F 7F leaves that
    key alone. A single-note change or bulk dump maps the keys it retunes. A scale/octave message
    sets every key to equal temperament plus its pitch class's offset (one byte: 0x40 is 0, -64..+63
    cents; two bytes: 0x2000 is 0, -100..+100 cents) and maps every key; it applies when any of its
    channel bits ff gg hh is set (the instrument plays on all channels), and with none set it selects
    no channel and is ignored.

    The instrument has a single tuning: a change to any tuning program or bank applies to it.

    A message with the wrong length for its count, a data byte of 0x80 or above, or a bulk dump
    whose checksum (the exclusive-or of the bytes from 7E to the last data byte, in 7 bits) does not
    match is ignored as a whole: the tuning is checked before anything in it changes. Pitches
    beyond the tuning's limits are held at the limit.

    Returns true when the tuning changed. A valid bulk dump's name is written to bulkDumpName when
    one is given (control characters as spaces), whether or not the tuning changed. */
bool applyTuningMessage (Tuning& tuning, const std::uint8_t* data, int size,
                         TuningName* bulkDumpName = nullptr) noexcept;

/** Applies MIDI Tuning Standard messages as they arrive and keeps, until it is asked, whether they
    retuned the keys and the name of the last bulk dump among them. Safe on the audio thread. */
class TuningMessageReceiver
{
public:
    /** Applies one message (see applyTuningMessage) to the tuning. */
    void apply (Tuning& tuning, const std::uint8_t* data, int size) noexcept;

    /** Whether a message retuned the keys since the last call; `name` gets the name a bulk dump
        gave the tuning, or stays as it was. */
    bool takeChange (TuningName& name) noexcept;

private:
    bool changed = false;
    TuningName dumpName{};
};

} // namespace schluerf
