// MIDI Tuning Standard messages retune exactly the keys they name, to exactly the pitch they
// carry, and a message that is broken in any way leaves the tuning alone, bit for bit.

#include <gtest/gtest.h>

#include "tuning/TuningMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace schluerf;

namespace
{

using Bytes = std::vector<std::uint8_t>;

// The kind is the first byte of a message body and the device the second. realTime and everyDevice
// share a value but are told apart by where they stand.
constexpr std::uint8_t nonRealTime = 0x7E, realTime = 0x7F, everyDevice = 0x7F;

struct NoteChange
{
    // key is the key to retune, and the other three bytes are the pitch it gets. The two are
    // independent: { 69, 20, 0, 0 } makes key 69 sound at the pitch of key 20.
    std::uint8_t key, xx, yy, zz;
};

/** The pitch xx yy zz stands for: key xx plus (yy * 128 + zz) / 16384 of a semitone. */
double pitchOf (std::uint8_t xx, std::uint8_t yy, std::uint8_t zz)
{
    // yy and zz are two 7-bit halves of a 14-bit fraction. 0x40 0x00 is 64 * 128 / 16384 = 0.5, a
    // quarter tone up, and 0x00 0x01 is the smallest step, about 0.006 cents.
    return xx + (yy * 128.0 + zz) / 16384.0;
}

// Returns what applyTuningMessage reports, which is whether the tuning changed and not whether the
// message was well formed. A valid message that alters nothing gives false too.
bool send (Tuning& tuning, const Bytes& message, TuningName* name = nullptr)
{
    return applyTuningMessage (tuning, message.data(), static_cast<int> (message.size()), name);
}

Bytes singleNote (const std::vector<NoteChange>& changes, std::uint8_t device = everyDevice)
{
    // The number of changes is byte 5 and the first change starts at byte 6. brokenCases spoils
    // bytes by these positions, so a new byte here would shift its targets.
    Bytes m{ realTime, device, 0x08, 0x02, 0x00, static_cast<std::uint8_t> (changes.size()) };
    for (const auto& c : changes)
        m.insert (m.end(), { c.key, c.xx, c.yy, c.zz });
    return m;
}

Bytes singleNoteWithBank (std::uint8_t kind, const std::vector<NoteChange>& changes, std::uint8_t device = everyDevice)
{
    // The bank makes the head one byte longer than in singleNote: the count moves to byte 6 and
    // the changes start at byte 7.
    Bytes m{ kind, device, 0x08, 0x07, 0x05, 0x11, static_cast<std::uint8_t> (changes.size()) };
    for (const auto& c : changes)
        m.insert (m.end(), { c.key, c.xx, c.yy, c.zz });
    return m;
}

// Carries no key, because in a bulk dump the position in the list says which key is meant.
struct Frequency
{
    std::uint8_t xx, yy, zz;
};

// Builds a dump without its frame. For 128 frequencies it has 5 + 16 + 3 * 128 + 1 = 406 bytes.
// The length of the list is not checked, so a test has to pass all 128.
Bytes bulkDump (const std::string& name, const std::vector<Frequency>& frequencies)
{
    Bytes m{ nonRealTime, 0x00, 0x08, 0x01, 0x03 };
    // The name field is 16 bytes wide: a shorter name is filled up with spaces and a longer one is
    // cut.
    for (std::size_t i = 0; i < 16; ++i)
        m.push_back (static_cast<std::uint8_t> (i < name.size() ? name[i] : ' '));
    for (const auto& f : frequencies)
        m.insert (m.end(), { f.xx, f.yy, f.zz });

    // Combines every byte so far by exclusive or, so it has to come after the frequencies and
    // before the checksum itself is added. The mask keeps the result a 7-bit data byte. framed
    // adds F0 and F7 later, which keeps them out of the sum.
    std::uint8_t checksum = 0;
    for (const auto byte : m)
        checksum ^= byte;
    m.push_back (checksum & 0x7F);
    return m;
}

Bytes scaleOctaveOneByte (std::uint8_t kind, std::uint8_t ff, std::uint8_t gg, std::uint8_t hh,
                          const std::vector<int>& cents)
{
    Bytes m{ kind, everyDevice, 0x08, 0x08, ff, gg, hh };
    // Moves -64 .. +63 cents into the data range 0 .. 127: no offset is 64, and -14 is sent as 50.
    // Values outside that range would not make a valid data byte.
    for (const int c : cents)
        m.push_back (static_cast<std::uint8_t> (c + 64));
    return m;
}

Bytes scaleOctaveTwoBytes (std::uint8_t kind, std::uint8_t ff, std::uint8_t gg, std::uint8_t hh,
                           const std::vector<int>& values)
{
    Bytes m{ kind, everyDevice, 0x08, 0x09, ff, gg, hh };
    // Splits a 14-bit value into its upper and lower seven bits, upper first: 0x2000, no offset,
    // becomes 0x40 0x00.
    for (const int v : values)
        m.insert (m.end(), { static_cast<std::uint8_t> (v >> 7), static_cast<std::uint8_t> (v & 0x7F) });
    return m;
}

// Takes the body by value, so the caller's message stays unframed and can be sent again as it is.
Bytes framed (Bytes body)
{
    body.insert (body.begin(), 0xF0);
    body.push_back (0xF7);
    return body;
}

bool sameBits (const Tuning& a, const Tuning& b)
{
    // Compares the pitches as bytes because == on floats would call 0.0 and -0.0 equal.
    return std::memcmp (a.pitch.data(), b.pitch.data(), sizeof (float) * Tuning::numKeys) == 0 && a.mapped == b.mapped;
}

/** Every key not named is bit for bit as before. */
void expectOthersUntouched (const Tuning& before, const Tuning& after, const std::set<int>& named)
{
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        if (named.count (key) > 0)
            continue;

        // Pitch and mapped state are checked separately, so a message that silences or wakes a key
        // it does not name is caught even if the pitch stayed the same.
        const auto i = static_cast<std::size_t> (key);
        EXPECT_EQ (std::memcmp (&before.pitch[i], &after.pitch[i], sizeof (float)), 0) << "key " << key;
        EXPECT_EQ (before.mapped[i], after.mapped[i]) << "key " << key;
    }
}

/** A tuning that is not equal temperament, so that any change shows. */
Tuning someTuning()
{
    Tuning tuning;
    // Adds 0 to 0.5 semitones in steps of an eighth, which a float holds exactly: key 60 stays at
    // 60, key 61 goes to 61.125 and key 64 to 64.5.
    for (int key = 0; key < Tuning::numKeys; ++key)
        tuning.pitch[static_cast<std::size_t> (key)] = static_cast<float> (key) + 0.125f * static_cast<float> (key % 5);
    // One silent key, so that the tests can show which messages make it sound again and which
    // leave it silent.
    tuning.mapped[13] = false;
    return tuning;
}

//==============================================================================

TEST (TuningMessages, NoteChangesRetuneExactlyTheNamedKeys)
{
    struct Case
    {
        const char* what;
        std::vector<NoteChange> changes;
    };
    // The top key goes no higher than 0x7F 0x7F 0x7E, since three bytes of 0x7F mean "leave this
    // key alone". Key 13 is the one someTuning silences.
    const std::vector<Case> cases{
        { "one key a quarter tone up", { { 60, 60, 0x40, 0x00 } } },
        { "several keys", { { 60, 61, 0x00, 0x01 }, { 64, 63, 0x7F, 0x7F }, { 67, 67, 0x12, 0x34 } } },
        { "a key tuned far from its own", { { 69, 20, 0x00, 0x00 } } },
        { "the ends of the keyboard", { { 0, 0, 0x00, 0x00 }, { 127, 127, 0x7F, 0x7E } } },
        { "a silent key", { { 13, 13, 0x20, 0x00 } } },
    };
    // Each way of packing the changes is a function, so that all five lists of changes are sent in
    // all four forms and must have the same effect.
    const std::vector<std::pair<const char*, std::function<Bytes (const std::vector<NoteChange>&)>>> kinds{
        { "real time", [] (const auto& c) { return singleNote (c); } },
        { "with bank, non-real time", [] (const auto& c) { return singleNoteWithBank (nonRealTime, c); } },
        { "with bank, real time", [] (const auto& c) { return singleNoteWithBank (realTime, c); } },
        { "framed by F0 and F7", [] (const auto& c) { return framed (singleNote (c)); } },
    };

    for (const auto& kind : kinds)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (kind.first) + ": " + c.what);
            const Tuning before = someTuning();
            Tuning tuning = before;
            EXPECT_TRUE (send (tuning, kind.second (c.changes)));

            std::set<int> named;
            for (const auto& change : c.changes)
            {
                named.insert (change.key);
                // An exact comparison is possible: a pitch below 128 takes 7 bits and its fraction
                // 14, which together fit the 24 bits of a float.
                EXPECT_EQ (tuning.pitch[change.key], static_cast<float> (pitchOf (change.xx, change.yy, change.zz)))
                    << "key " << int (change.key);
                // For key 13 this is a real change, as naming a silent key makes it sound.
                EXPECT_TRUE (tuning.mapped[change.key]) << "key " << int (change.key);
            }
            expectOthersUntouched (before, tuning, named);
        }
}

TEST (TuningMessages, EveryDeviceIdIsListenedTo)
{
    // Takes both ends of the range and two ids between them, 0x7F being the one that addresses
    // every device.
    for (const int device : { 0x00, 0x10, 0x7E, 0x7F })
    {
        Tuning tuning;
        EXPECT_TRUE (send (tuning, singleNote ({ { 62, 62, 0x10, 0x00 } }, static_cast<std::uint8_t> (device))))
            << device;
        EXPECT_EQ (tuning.pitch[62], static_cast<float> (pitchOf (62, 0x10, 0x00)));
    }
}

TEST (TuningMessages, SevenFSevenFSevenFLeavesAKeyAlone)
{
    const Tuning before = someTuning();
    Tuning tuning = before;
    // A change to be skipped and a real one travel together: the first must not stop the second
    // from being applied, and the result still counts as a change.
    EXPECT_TRUE (send (tuning, singleNote ({ { 60, 0x7F, 0x7F, 0x7F }, { 61, 70, 0x00, 0x00 } })));
    EXPECT_EQ (tuning.pitch[61], 70.0f);
    expectOthersUntouched (before, tuning, { 61 });

    Tuning unchanged = before;
    // With nothing but skipped changes the message is valid and yet reports false. Key 13 also
    // stays silent, so being named this way does not wake it.
    EXPECT_FALSE (send (unchanged, singleNote ({ { 60, 0x7F, 0x7F, 0x7F }, { 13, 0x7F, 0x7F, 0x7F } })));
    EXPECT_TRUE (sameBits (unchanged, before));
}

TEST (TuningMessages, ReportsAChangeOnlyWhenThereIsOne)
{
    Tuning tuning;
    // A new tuning is equal temperament, where key 60 already has pitch 60, so this message asks
    // for what is there. One step of 1/16384 semitone is then a change, and the same message sent
    // again is not.
    EXPECT_FALSE (send (tuning, singleNote ({ { 60, 60, 0x00, 0x00 } })));
    EXPECT_TRUE (tuning.isEqualTemperament());
    EXPECT_TRUE (send (tuning, singleNote ({ { 60, 60, 0x00, 0x01 } })));
    EXPECT_FALSE (send (tuning, singleNote ({ { 60, 60, 0x00, 0x01 } })));

    // The pitch of key 61 is already right, so waking the key is by itself enough to count as a
    // change.
    tuning.mapped[61] = false;
    EXPECT_TRUE (send (tuning, singleNote ({ { 61, 61, 0x00, 0x00 } }))) << "a silent key that sounds again";
    EXPECT_TRUE (tuning.mapped[61]);
}

TEST (TuningMessages, BulkDumpRetunesEveryKeyItNames)
{
    // A reversed keyboard, a few cents apart, with every ninth key left alone.
    std::vector<Frequency> frequencies;
    // Key k gets pitch 127 - k plus k / 128 of a semitone and a little more for zz. The keys left
    // alone are 4, 13, 22 and so on up to 121, fourteen in all. The silent key 13 is among them
    // and has to stay silent.
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        if (key % 9 == 4)
            frequencies.push_back ({ 0x7F, 0x7F, 0x7F });
        else
            frequencies.push_back ({ static_cast<std::uint8_t> (127 - key), static_cast<std::uint8_t> (key), 0x05 });
    }

    for (const bool withFrame : { false, true })
    {
        SCOPED_TRACE (withFrame ? "framed" : "body");
        const Tuning before = someTuning();
        Tuning tuning = before;
        TuningName name{};
        const auto message = bulkDump ("Spiegel", frequencies);
        EXPECT_TRUE (send (tuning, withFrame ? framed (message) : message, &name));
        // The name comes back at its full width of 16 characters, the padding included, and closed
        // by a zero.
        EXPECT_STREQ (name.data(), "Spiegel         ");

        std::set<int> named;
        for (int key = 0; key < Tuning::numKeys; ++key)
        {
            const auto& f = frequencies[static_cast<std::size_t> (key)];
            if (f.xx == 0x7F && f.yy == 0x7F && f.zz == 0x7F)
                continue;

            named.insert (key);
            EXPECT_EQ (tuning.pitch[static_cast<std::size_t> (key)], static_cast<float> (pitchOf (f.xx, f.yy, f.zz)))
                << "key " << key;
            EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]);
        }
        expectOthersUntouched (before, tuning, named);
        // 128 keys less the 14 left alone. This guards the test itself: a slip in choosing the
        // keys would otherwise let it pass while checking less.
        EXPECT_EQ (named.size(), 114u);
    }
}

TEST (TuningMessages, BulkDumpNameShowsControlCharactersAsSpaces)
{
    Tuning tuning;
    TuningName name{};
    // The result is left unchecked on purpose: with every frequency set to 0x7F 0x7F 0x7F the dump
    // changes no key. The name must be handed over all the same.
    send (tuning, bulkDump ("Tab\tand\nline", std::vector<Frequency> (128, { 0x7F, 0x7F, 0x7F })), &name);
    EXPECT_STREQ (name.data(), "Tab and line    ");
}

TEST (TuningMessages, ScaleOctaveOneByteOffsetsEveryPitchClass)
{
    // One offset for each pitch class from C to B, with both ends of the one-byte range, -64 and
    // +63, among them.
    const std::vector<int> cents{ -14, 4, -64, 63, 0, 2, -10, 5, -20, 8, 1, -1 };
    // A single channel bit in any of the three bytes is enough for the message to count, and it
    // then applies to the whole tuning, not to a channel.
    const std::vector<std::vector<std::uint8_t>> channels{
        { 0x00, 0x00, 0x01 }, { 0x00, 0x40, 0x00 }, { 0x02, 0x00, 0x00 }, { 0x03, 0x7F, 0x7F }
    };

    for (const auto kind : { nonRealTime, realTime })
        for (const auto& ch : channels)
        {
            SCOPED_TRACE (std::to_string (kind) + " channels " + std::to_string (ch[0]) + " " + std::to_string (ch[1]) +
                          " " + std::to_string (ch[2]));
            Tuning tuning = someTuning();
            EXPECT_TRUE (send (tuning, scaleOctaveOneByte (kind, ch[0], ch[1], ch[2], cents)));
            for (int key = 0; key < Tuning::numKeys; ++key)
            {
                // Starts from the key number and not from the pitch in someTuning: the offsets
                // replace the earlier tuning and do not add to it. Key 61 ends at 61.04, whatever
                // it was before.
                const double expected = key + cents[static_cast<std::size_t> (key % 12)] / 100.0;
                EXPECT_NEAR (tuning.pitch[static_cast<std::size_t> (key)], std::max (expected, Tuning::minPitch),
                             1.0e-5)
                    << "key " << key;
                // The message covers all twelve pitch classes and so every key, which makes the
                // silent key 13 sound too.
                EXPECT_TRUE (tuning.mapped[static_cast<std::size_t> (key)]) << "key " << key;
            }
        }
}

TEST (TuningMessages, ScaleOctaveTwoBytesSpansAHundredCentsEachWay)
{
    // 0x2000 is no offset; the 14 bits span -100 .. +100 cents.
    const std::vector<int> values{ 0x2000, 0x0000, 0x3FFF, 0x3000, 0x1000, 0x2001,
                                   0x1FFF, 0x2800, 0x0800, 0x2000, 0x2345, 0x1ABC };
    const Tuning before = someTuning();
    Tuning tuning = before;
    EXPECT_TRUE (send (tuning, framed (scaleOctaveTwoBytes (realTime, 0x00, 0x00, 0x04, values))));

    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        // 0x2000 is 8192, the middle. 0x0000 gives -100 cents, 0x3000 gives (12288 - 8192) / 8192
        // * 100 = +50, and the top value 0x3FFF falls just short of +100.
        const double offsetCents = (values[static_cast<std::size_t> (key % 12)] - 8192) / 8192.0 * 100.0;
        const double expected = std::max (key + offsetCents / 100.0, Tuning::minPitch);
        EXPECT_NEAR (tuning.pitch[static_cast<std::size_t> (key)], expected, 1.0e-5) << "key " << key;
    }
    // Checked exactly, because an offset of none must leave no rounding behind. Key 61 drops a
    // full semitone to 60, and key 63 rises by half of one.
    EXPECT_EQ (tuning.pitch[60], 60.0f);
    EXPECT_NEAR (tuning.pitch[61], 60.0, 1.0e-6);
    EXPECT_NEAR (tuning.pitch[63], 63.5, 1.0e-6);
}

TEST (TuningMessages, ScaleOctaveBelowTheLowestKeyIsHeldAt8Hz)
{
    Tuning tuning;
    std::vector<int> values (12, 0x2000);
    values[0] = 0x0000; // C a semitone down: key 0 would fall to 7.7 Hz
    EXPECT_TRUE (send (tuning, scaleOctaveTwoBytes (nonRealTime, 0x00, 0x00, 0x01, values)));
    // Frequency is compared here and not pitch, with some room because the lowest pitch is no
    // round number and is stored as a float.
    EXPECT_NEAR (tuning.frequencyOf (0), 8.0, 1.0e-4);
    EXPECT_TRUE (tuning.mapped[0]);
    // The limit must not touch the other Cs: key 12 takes the whole semitone down and sounds at
    // pitch 11.
    EXPECT_NEAR (tuning.frequencyOf (12), 440.0 * std::pow (2.0, (11.0 - 69.0) / 12.0), 1.0e-6);
}

//==============================================================================

struct BrokenCase
{
    const char* what;
    // Has to be accepted and to change someTuning as it stands. If it did neither, a refusal after
    // spoil would prove nothing.
    Bytes valid;
    // Damages a copy of valid in place, in one respect where possible, so that the refusal has one
    // cause.
    std::function<void (Bytes&)> spoil;
};

std::vector<BrokenCase> brokenCases()
{
    // The starting messages of the cases. Each moves at least one key away from someTuning: key 60
    // goes to 61, the dump puts every key on pitch 64, and the two scale messages shift all the
    // pitch classes.
    const auto note = singleNote ({ { 60, 61, 0x00, 0x00 }, { 62, 63, 0x00, 0x00 } });
    const auto noteWithBank = singleNoteWithBank (nonRealTime, { { 60, 61, 0x00, 0x00 } });
    const auto dump = bulkDump ("Test", std::vector<Frequency> (128, { 0x40, 0x00, 0x00 }));
    const auto scale1 = scaleOctaveOneByte (nonRealTime, 0x00, 0x00, 0x01, std::vector<int> (12, 10));
    const auto scale2 = scaleOctaveTwoBytes (realTime, 0x00, 0x00, 0x01, std::vector<int> (12, 0x3000));

    // The positions follow the builders above: in a note change byte 5 is the count, 6 the first
    // key and 7 its xx. F0 in front moves everything up by one, so byte 8 of the framed message is
    // that same xx. The two-byte scale message cut to 19 bytes has 7 + 12, just the length of the
    // one-byte form, which must not make it pass for one.
    return {
        { "a count larger than the changes", note, [] (Bytes& m) { m[5] = 3; } },
        { "a count smaller than the changes", note, [] (Bytes& m) { m[5] = 1; } },
        { "a change cut short", note, [] (Bytes& m) { m.pop_back(); } },
        { "a byte too many", note, [] (Bytes& m) { m.push_back (0x00); } },
        { "a data byte of 0x80", note, [] (Bytes& m) { m[7] = 0x80; } },
        { "a key number of 0x90", note, [] (Bytes& m) { m[6] = 0x90; } },
        { "a data byte of 0xFF in the second change", note, [] (Bytes& m) { m.back() = 0xFF; } },
        { "a real-time change sent as non-real time", note, [] (Bytes& m) { m[0] = nonRealTime; } },
        { "another universal message (sub-ID 09)", note, [] (Bytes& m) { m[2] = 0x09; } },
        { "a manufacturer's message", note, [] (Bytes& m) { m[0] = 0x43; } },
        { "a dump request with bank (03)", noteWithBank, [] (Bytes& m) { m[3] = 0x03; } },
        { "with bank: a count larger than the changes", noteWithBank, [] (Bytes& m) { m[6] = 2; } },
        { "with bank: no changes but a count", noteWithBank, [] (Bytes& m) { m.resize (7); } },
        { "with bank: cut to its header", noteWithBank, [] (Bytes& m) { m.resize (6); } },
        { "bulk dump: a checksum off by one", dump, [] (Bytes& m) { m.back() ^= 0x01; } },
        { "bulk dump: a data byte changed after the checksum", dump, [] (Bytes& m) { m[100] ^= 0x01; } },
        { "bulk dump: one byte short", dump, [] (Bytes& m) { m.erase (m.begin() + 30); } },
        { "bulk dump: one byte too many", dump, [] (Bytes& m) { m.insert (m.begin() + 30, 0x00); } },
        { "bulk dump: a data byte of 0x80 with the checksum made to fit", dump,
          [] (Bytes& m) { m[50] ^= 0x80; } }, // the 7-bit checksum cannot see bit 7
        { "bulk dump sent as real time", dump,
          [] (Bytes& m)
          {
              // Changing a byte from a to b changes an exclusive or by a ^ b, here 0x01.
              // Correcting the checksum by that much leaves the kind of message as the only fault.
              m[0] = realTime;
              m.back() ^= (nonRealTime ^ realTime);
          } },
        { "scale/octave: no channel", scale1, [] (Bytes& m) { m[6] = 0x00; } },
        { "scale/octave: only reserved channel bits", scale1,
          [] (Bytes& m)
          {
              // 0x7C sets the upper five bits of the first channel byte and leaves its two channel
              // bits clear. With byte 6 cleared as well no channel is left, though the three bytes
              // are not all zero.
              m[4] = 0x7C;
              m[6] = 0x00;
          } },
        { "scale/octave: an offset missing", scale1, [] (Bytes& m) { m.pop_back(); } },
        { "scale/octave: an offset too many", scale1, [] (Bytes& m) { m.push_back (0x40); } },
        { "scale/octave: an offset of 0x80", scale1, [] (Bytes& m) { m[10] = 0x80; } },
        { "scale/octave 2 bytes: no channel", scale2, [] (Bytes& m) { m[6] = 0x00; } },
        { "scale/octave 2 bytes: half a pair missing", scale2, [] (Bytes& m) { m.pop_back(); } },
        { "scale/octave 2 bytes: one-byte length", scale2, [] (Bytes& m) { m.resize (19); } },
        { "scale/octave 2 bytes: a data byte of 0xC0", scale2, [] (Bytes& m) { m[20] = 0xC0; } },
        { "framed, with an F7 inside", framed (note), [] (Bytes& m) { m[8] = 0xF7; } },
        { "nothing but F0 F7", framed (note),
          [] (Bytes& m) {
              // Replaces the whole message, leaving a frame with no body between its ends.
              m = { 0xF0, 0xF7 };
          } },
        { "nothing at all", note, [] (Bytes& m) { m.clear(); } },
    };
}

TEST (TuningMessages, ABrokenMessageLeavesTheTuningAloneBitForBit)
{
    for (const auto& c : brokenCases())
    {
        SCOPED_TRACE (c.what);
        const Tuning before = someTuning();

        Tuning accepted = before;
        // Sends the sound message first, to a copy of its own. This shows that the damage, and not
        // something in the builder, is what gets the next one refused.
        ASSERT_TRUE (send (accepted, c.valid)) << "the message before it was broken";
        // The sound message must also leave a mark, as the comparison at the end could not tell
        // refused from harmless otherwise.
        ASSERT_FALSE (sameBits (accepted, before));

        Bytes broken = c.valid;
        c.spoil (broken);
        Tuning tuning = before;
        TuningName name{};
        EXPECT_FALSE (send (tuning, broken, &name));
        EXPECT_TRUE (sameBits (tuning, before));
        // The name starts out all zero, so a first character of zero shows that nothing was
        // written to it. This holds for the broken dumps even though their name field is intact.
        EXPECT_EQ (name[0], '\0') << "no name from a broken dump";
    }
}

TEST (TuningMessages, NoBufferIsNoMessage)
{
    const Tuning before = someTuning();
    Tuning tuning = before;
    const std::uint8_t byte = 0x7F;
    EXPECT_FALSE (applyTuningMessage (tuning, nullptr, 0));
    // 406 is the length of a full bulk dump body, a length that would be plausible if there were a
    // buffer. The pointer has to be checked before any byte is read.
    EXPECT_FALSE (applyTuningMessage (tuning, nullptr, 406));
    EXPECT_FALSE (applyTuningMessage (tuning, &byte, 0));
    // The length is a signed int, so a negative one can arrive. It has to be refused before it is
    // turned into an unsigned size, where it would become huge.
    EXPECT_FALSE (applyTuningMessage (tuning, &byte, -5));
    EXPECT_TRUE (sameBits (tuning, before));
}

} // namespace
