/*
 * Decodes MIDI Tuning Standard messages and applies them to a tuning in place. The entry function
 * strips the optional F0 and F7, checks the bytes, kind and exact length, then hands the body to
 * one of three appliers: for listed notes, a whole dump or twelve pitch-class offsets. They all
 * retune through one helper, which reports whether a key really changed. The receiver gathers
 * those reports and the last dump name until takeChange collects and clears them.
 */
#include "tuning/TuningMessages.h"

#include "common/MidiValue.h"

namespace schluerf
{

namespace
{
    constexpr std::uint8_t nonRealTime = 0x7E, realTime = 0x7F, midiTuning = 0x08;
    constexpr std::uint8_t bulkDump = 0x01, singleNote = 0x02, singleNoteWithBank = 0x07, scaleOctaveOneByte = 0x08,
                           scaleOctaveTwoBytes = 0x09;

    // Counts from 7E through the checksum, without F0 and F7: with 128 keys that is 5 + 16 + 384 +
    // 1 = 406 bytes.
    constexpr int bulkDumpLength = 5 + 16 + 3 * Tuning::numKeys + 1;
    constexpr int scaleOctaveHeader = 7; // 7E|7F dev 08 08|09 ff gg hh

    /** A key's new pitch from xx yy zz, or a negative value for 7F 7F 7F (no change). */
    double pitchFromBytes (const std::uint8_t* bytes) noexcept
    {
        // Real pitches run from 0 to just below 128, so callers can tell "no change" by the sign
        // alone.
        if (bytes[0] == 0x7F && bytes[1] == 0x7F && bytes[2] == 0x7F)
            return -1000.0;

        // For example, 3C 40 00 gives 60 + 64 * 128 / 16384 = 60.5, a quarter tone above key 60.
        return static_cast<double> (bytes[0]) + static_cast<double> (bytes[1] * 128 + bytes[2]) / 16384.0;
    }

    /** Retunes one key; true when its pitch or its being mapped changed. */
    bool retune (Tuning& tuning, int key, double newPitch) noexcept
    {
        const auto index = static_cast<std::size_t> (key);
        const float before = tuning.pitch[index];
        const bool wasMapped = tuning.mapped[index];
        tuning.setPitch (key, newPitch);
        // Compares the pitch as stored, after setPitch has held it to its limits and it was
        // rounded to float, so resending the same value reports no change.
        return ! wasMapped || tuning.pitch[index] != before;
    }

    /** [kk xx yy zz] * count, starting at changes: the length has been checked. */
    bool applyNoteChanges (Tuning& tuning, const std::uint8_t* changes, int count) noexcept
    {
        bool changed = false;
        for (int i = 0; i < count; ++i)
        {
            const auto* change = changes + 4 * i;
            const double newPitch = pitchFromBytes (change + 1);
            // retune stands left of the ||, otherwise the first change would short-circuit the
            // retuning of all later keys.
            if (change[0] < Tuning::numKeys && newPitch >= 0.0)
                changed = retune (tuning, change[0], newPitch) || changed;
        }
        return changed;
    }

    bool applyBulkDump (Tuning& tuning, const std::uint8_t* body, TuningName* name) noexcept
    {
        std::uint8_t checksum = 0;
        for (int i = 0; i < bulkDumpLength - 1; ++i)
            checksum ^= body[i];

        // Comes before the name and the keys are written, so a damaged dump leaves both untouched.
        if ((checksum & 0x7F) != body[bulkDumpLength - 1])
            return false;

        if (name != nullptr)
        {
            for (std::size_t i = 0; i < 16; ++i)
            {
                const auto c = static_cast<char> (body[5 + i]);
                (*name)[i] = (c < 0x20 || c == 0x7F) ? ' ' : c;
            }
            (*name)[16] = '\0';
        }

        bool changed = false;
        for (int key = 0; key < Tuning::numKeys; ++key)
        {
            const double newPitch = pitchFromBytes (body + 21 + 3 * key);
            if (newPitch >= 0.0)
                changed = retune (tuning, key, newPitch) || changed;
        }
        return changed;
    }

    /** Offsets in cents of C, C sharp .. B: the message's length has been checked. */
    bool applyScaleOctave (Tuning& tuning, const std::uint8_t* body, bool twoBytes) noexcept
    {
        // ff carries channels 15 and 16 in its two lowest bits, gg channels 8 to 14, hh 1 to 7.
        const int channels = ((body[4] & 0x03) << 14) | (body[5] << 7) | body[6];
        if (channels == 0)
            return false;

        double offsetCents[12] = {};
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            if (twoBytes)
            {
                const auto* pair = body + scaleOctaveHeader + 2 * pitchClass;
                // Joins two 7-bit halves: 60 00 is 96 * 128 = 12288, which lies 4096 above the
                // centre 8192 and so gives +50 cents.
                const int value = pair[0] * 128 + pair[1];
                constexpr int centre = midi::centreOf14Bits;
                offsetCents[pitchClass] = static_cast<double> (value - centre) / static_cast<double> (centre) * 100.0;
            }
            else
            {
                offsetCents[pitchClass] = static_cast<double> (body[scaleOctaveHeader + pitchClass] - 64);
            }
        }

        bool changed = false;
        // Offsets start from the key's own number, not its current pitch, so repeated messages do
        // not add up: key 69 with -14 cents for A becomes 68.86 each time.
        for (int key = 0; key < Tuning::numKeys; ++key)
            changed = retune (tuning, key, static_cast<double> (key) + offsetCents[key % 12] / 100.0) || changed;

        return changed;
    }
} // namespace

bool applyTuningMessage (Tuning& tuning, const std::uint8_t* data, int size, TuningName* bulkDumpName) noexcept
{
    if (data == nullptr || size <= 0)
        return false;

    if (data[0] == 0xF0)
    {
        ++data;
        --size;
    }

    // The size is tested again because a lone F0 leaves nothing to look at.
    if (size > 0 && data[size - 1] == 0xF7)
        --size;

    // Shorter than the shortest message, a single-note change of no notes.
    if (size < 6)
        return false;

    // Has to follow the stripping, as F0 and F7 would fail here themselves. Afterwards each count
    // is at most 127 and each key number below 128.
    for (int i = 0; i < size; ++i)
        if (data[i] >= 0x80)
            return false;

    const auto kind = data[0];
    if ((kind != nonRealTime && kind != realTime) || data[2] != midiTuning)
        return false;

    switch (data[3])
    {
        case singleNote:
        {
            const int count = data[5];
            if (kind != realTime || size != 6 + 4 * count)
                return false;

            return applyNoteChanges (tuning, data + 6, count);
        }

        case singleNoteWithBank:
        {
            // The general minimum of 6 bytes does not cover data[6], where the bank form keeps its
            // count.
            if (size < 7)
                return false;

            const int count = data[6];
            if (size != 7 + 4 * count)
                return false;

            return applyNoteChanges (tuning, data + 7, count);
        }

        case bulkDump:
            if (kind != nonRealTime || size != bulkDumpLength)
                return false;

            return applyBulkDump (tuning, data, bulkDumpName);

        case scaleOctaveOneByte:
            if (size != scaleOctaveHeader + 12)
                return false;

            return applyScaleOctave (tuning, data, false);

        case scaleOctaveTwoBytes:
            if (size != scaleOctaveHeader + 24)
                return false;

            return applyScaleOctave (tuning, data, true);

        default:
            return false;
    }
}

void TuningMessageReceiver::apply (Tuning& tuning, const std::uint8_t* data, int size) noexcept
{
    // Starts zeroed as a marker: a valid dump turns control characters into spaces, so a first
    // character other than zero means a dump wrote the name.
    TuningName name{};
    if (applyTuningMessage (tuning, data, size, &name))
    {
        changed = true;
        if (name[0] != '\0')
            dumpName = name;
    }
}

bool TuningMessageReceiver::takeChange (TuningName& name) noexcept
{
    if (! changed)
        return false;

    changed = false;
    if (dumpName[0] != '\0')
        name = dumpName;
    // Cleared so that a later change without a dump is not reported under this name.
    dumpName = {};
    return true;
}

} // namespace schluerf
