// MIDI files made to hurt, at the limits of the renderer's door: each is read in time that grows
// with its size (never with the square of its events, tempo changes or tracks) or refused with
// its reason; a render never runs without end and leaves no partial file behind.
#include "tests/support/PitchEstimate.h"
#include "tests/tools/render/RenderTestSupport.h"

#include "processor/MidiAppender.h"
#include "tools/render/MidiFileReader.h"
#include "tools/render/MidiSchedule.h"

#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Bytes = std::string;

// Most significant byte first: 480 in two bytes gives 01 e0. Bits above numBytes are dropped
// silently, so the caller picks a width that holds the value.
Bytes bigEndian (std::uint32_t value, int numBytes)
{
    Bytes out;
    for (int i = numBytes - 1; i >= 0; --i)
        out += static_cast<char> ((value >> (8 * i)) & 0xff);
    return out;
}

// Variable-length quantity, built from the last byte backwards: seven bits a byte, with the top
// bit set on all but the last. 480 is 3 * 128 + 96 and gives 83 60; 0 still gives one byte.
Bytes quantity (std::uint32_t value)
{
    Bytes out (1, static_cast<char> (value & 0x7f));
    while ((value >>= 7) != 0)
        out.insert (out.begin(), static_cast<char> (0x80 | (value & 0x7f)));
    return out;
}

// Appends the end-of-track event itself, so callers pass only their own events; its four bytes
// count in the chunk length. The explicit 4 keeps the zero bytes that a C string would end at.
Bytes track (const Bytes& events)
{
    return "MTrk" + bigEndian ((std::uint32_t) events.size() + 4, 4) + events + Bytes ("\x00\xff\x2f\x00", 4);
}

// A format 1 file with a header of 14 bytes. The track count has 16 bits, so 65535 tracks is the
// most it can state.
Bytes midiFile (const std::vector<Bytes>& tracks, std::uint32_t division = 480)
{
    Bytes out = "MThd" + bigEndian (6, 4) + bigEndian (1, 2) + bigEndian ((std::uint32_t) tracks.size(), 2) +
                bigEndian (division, 2);
    for (const auto& t : tracks)
        out += track (t);
    return out;
}

// On channel 1 at velocity 100. The delta counts ticks from the previous event of the same track,
// not from the start.
Bytes noteOn (std::uint32_t delta, int key)
{
    return quantity (delta) + Bytes ({ '\x90', static_cast<char> (key), '\x64' });
}

Bytes noteOff (std::uint32_t delta, int key)
{
    return quantity (delta) + Bytes ({ '\x80', static_cast<char> (key), '\x00' });
}

// Microseconds for a quarter note in three bytes: 1000000 is 60 beats a minute, 400000 is 150.
Bytes tempo (std::uint32_t delta, std::uint32_t micros)
{
    return quantity (delta) + Bytes ("\xff\x51\x03", 3) + bigEndian (micros, 3);
}

Bytes repeated (const Bytes& part, std::size_t times)
{
    Bytes out;
    out.reserve (part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

/** A MIDI Tuning Standard single-note change (real time): key 69 to 69 plus half a semitone. */
Bytes tuningMessage (std::uint32_t delta)
{
    // The last two data bytes are a 14-bit fraction of a semitone: 0x40 0x00 is 8192 of 16384, one
    // half. The 0xf0 is not part of the body, since the file format puts the length between it and
    // the rest.
    const Bytes body ("\x7f\x7f\x08\x02\x00\x01\x45\x45\x40\x00\xf7", 11);
    return quantity (delta) + Bytes (1, '\xf0') + quantity ((std::uint32_t) body.size()) + body;
}

struct MidiFamily
{
    const char* what;
    // A function rather than the bytes, so that the large files are built one at a time, when
    // their test runs.
    std::function<Bytes()> make;
    bool taken;
    std::size_t events; // channel and system-exclusive events read, when taken
};

void PrintTo (const MidiFamily& f, std::ostream* os)
{
    *os << f.what;
}

constexpr std::size_t many = 1000000;

// Tempo changes do not count as events: 500000 pairs of tempo and note give 500000. A division
// with its top bit set is SMPTE timing, the high byte being the negated frame rate: 0xe700 is 25
// frames with 0 ticks, 0xe90a is 23 frames with 10 ticks. In the damaged track 0x90 stands where
// data bytes below 0x80 belong; the note before it counts, the one after it does not.
const MidiFamily families[] = {
    { "a million notes at one instant",
      [] { return midiFile ({ repeated (noteOn (0, 60) + noteOff (0, 60), many / 2) }); }, true, many },
    { "one key struck a million times without release", [] { return midiFile ({ repeated (noteOn (1, 60), many) }); },
      true, many },
    { "a tempo change on every tick",
      [] { return midiFile ({ repeated (tempo (1, 400000) + noteOn (0, 60), many / 2) }); }, true, many / 2 },
    { "the most tracks a file can hold",
      []
      {
          std::vector<Bytes> tracks (65535, noteOn (0, 60) + noteOff (10, 60));
          return midiFile (tracks);
      },
      true, 2 * 65535 },
    { "events beyond the limit",
      [] { return midiFile ({ repeated (Bytes ("\x00\x90\x3c\x64", 4), render::MidiFileReader::maxEvents + 1) }); },
      false, 0 },
    { "a giant system-exclusive message and a tuning message",
      []
      {
          // The stated length covers the closing 0xf7, hence one data byte fewer than 4 MiB. Three
          // messages go in and two are expected among the events.
          const Bytes giant = Bytes (1, '\0') + Bytes (1, '\xf0') + quantity (4 * 1024 * 1024) +
                              Bytes (4 * 1024 * 1024 - 1, '\x01') + Bytes (1, '\xf7');
          return midiFile ({ giant + tuningMessage (0) + noteOn (0, 69) });
      },
      true, 2 },
    { "a quarter note of 0 ticks", [] { return midiFile ({ noteOn (0, 60) }, 0); }, false, 0 },
    { "SMPTE timing of 0 ticks a frame", [] { return midiFile ({ noteOn (0, 60) }, 0xe700); }, false, 0 },
    { "SMPTE timing at 23 frames a second", [] { return midiFile ({ noteOn (0, 60) }, 0xe90a); }, false, 0 },
    { "a tempo of 0", [] { return midiFile ({ tempo (0, 0) + noteOn (0, 60) }); }, false, 0 },
    { "a track cut off by the end of the file",
      []
      {
          auto file = midiFile ({ noteOn (0, 60) + noteOff (10, 60) + noteOn (0, 62) });
          // Cuts the four bytes of the end-of-track event and two of the last note, leaving its
          // delta and status byte. The chunk length still claims the full track; the two complete
          // events must survive.
          return file.substr (0, file.size() - 6);
      },
      true, 2 },
    { "damage inside a track keeps what came before",
      [] { return midiFile ({ noteOn (0, 60) + Bytes ("\x00\x90\x90\x90", 4) + noteOn (0, 62) }); }, true, 1 },
    { "a file inside a RIFF wrapper",
      []
      {
          // Both wrapper sizes are zero, so the reader has to reach the inner file, 20 bytes in,
          // without relying on them.
          const auto inner = midiFile ({ noteOn (0, 60) });
          return "RIFF" + Bytes ("\0\0\0\0", 4) + "RMIDdata" + Bytes ("\0\0\0\0", 4) + inner;
      },
      true, 1 },
    { "a track that ends on a delta time",
      [] { return midiFile ({ noteOn (0, 60) + quantity (5) }).substr (0, 14 + 8 + 4 + 1); }, true, 1 },
    { "no MIDI file at all", [] { return Bytes ("RIFF\0\0\0\0WAVEfmt ", 16); }, false, 0 },
};

class MidiFileDoor : public ::testing::TestWithParam<MidiFamily>
{
};
} // namespace

// A refusal must come with a reason and an accepted file without one. For accepted files the
// events of the merged tracks must also be in order of time, which the check of neighbours
// establishes for the whole list.
TEST_P (MidiFileDoor, ReadsOrRefusesWithTheReason)
{
    const auto& family = GetParam();
    const auto bytes = family.make();
    // Within the size limit, so that a refusal is due to the content of the family and not to its
    // length.
    ASSERT_LE (bytes.size(), render::MidiFileReader::maxFileBytes);

    const auto reading = render::MidiFileReader::read (bytes.data(), bytes.size());
    EXPECT_EQ (reading.ok(), family.taken) << reading.problem;
    EXPECT_EQ (reading.problem.isEmpty(), family.taken);
    if (! family.taken)
        return;

    EXPECT_EQ (reading.events.size(), family.events);
    // ASSERT stops at the first pair out of order instead of reporting up to a million of them.
    for (std::size_t i = 1; i < reading.events.size(); ++i)
        ASSERT_LE (reading.events[i - 1].seconds, reading.events[i].seconds) << i;
}

// The prefix makes the suite Families/MidiFileDoor, so the plain tests named MidiFileDoor below do
// not clash with it.
INSTANTIATE_TEST_SUITE_P (Families, MidiFileDoor, ::testing::ValuesIn (families));

TEST (MidiFileDoor, TempoChangesPlaceEveryEventAsTheyAddUp)
{
    // 480 ticks a quarter: the first quarter at 120 bpm (0.5 s), the second at 60 bpm (1 s), a
    // change in another track counting as well.
    const auto file = midiFile ({ tempo (480, 1000000), noteOn (0, 60) + noteOn (480, 62) + noteOn (480, 64) });
    const auto reading = render::MidiFileReader::read (file.data(), file.size());
    ASSERT_TRUE (reading.ok()) << reading.problem;
    ASSERT_EQ (reading.events.size(), 3u);
    EXPECT_DOUBLE_EQ (reading.events[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ (reading.events[1].seconds, 0.5);
    EXPECT_DOUBLE_EQ (reading.events[2].seconds, 1.5);
}

// Repeated notes on the same twelve keys must not be merged or dropped, however many share a
// sample.
TEST (MidiFileDoor, ADenseBlockIsHandedOutWhole)
{
    juce::MidiMessageSequence sequence;
    for (int i = 0; i < 200000; ++i)
        sequence.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.5f), 0.0);
    render::MidiSchedule schedule;
    schedule.setEvents (sequence, 48000.0);

    juce::MidiBuffer block;
    schedule.addEventsForBlock (0, 512, block);
    EXPECT_EQ (block.getNumEvents(), 200000);

    // Events earlier than the last one added still go where they belong.
    juce::MidiBuffer mixed;
    // The positions go backwards twice, from 9 to 2 and from 9 to 0, and 9 comes twice: the buffer
    // must end up sorted with both kept.
    processor::MidiAppender appender (mixed);
    const juce::uint8 on[] = { 0x90, 60, 100 };
    for (const int sample : { 5, 9, 2, 9, 0 })
        appender.add (on, 3, sample);
    std::vector<int> samples;
    for (const auto event : mixed)
        samples.push_back (event.samplePosition);
    EXPECT_EQ (samples, (std::vector<int>{ 0, 2, 5, 9, 9 }));
}

namespace
{
// Gives each test a folder of its own, so that whatever a render leaves there can be told from the
// inputs.
class RenderDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = testsupport::makeScratchFolder ("render-door");
        ASSERT_NE (folder, juce::File());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const char* name, const Bytes& bytes)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    /** Files in the folder other than the given inputs: what a render left behind. */
    juce::StringArray leftBehind (const juce::StringArray& inputs)
    {
        // Hidden files are listed too, as the search does not ask to skip them; subfolders are
        // neither listed nor entered.
        juce::StringArray names;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
            if (! inputs.contains (entry.getFile().getFileName()))
                names.add (entry.getFile().getFileName());
        return names;
    }

    juce::File folder;
};
} // namespace

TEST_F (RenderDoor, FilesWhoseTimingMakesNoSenseAreRefusedBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        Bytes file;
        juce::StringArray options;
        const char* message;
    };
    // In the second case the release is at 1920 ticks, 2 s at the default 120 beats a minute, so
    // the key-up counts against the limit of 1.5 s as well. The expected texts differ on purpose:
    // a limit that can go up is met with "raise it", the largest one is named as the longest
    // render there is.
    const Case cases[] = {
        { "a note at 4.5e9 s",
          midiFile ({ repeated (Bytes ("\xff\xff\xff\x7f\xff\x01\x00", 7), 2000) + noteOn (0, 60) }, 1),
          {},
          "--max-length" },
        { "a note just beyond a lowered limit",
          midiFile ({ noteOn (0, 60) + noteOff (480 * 4, 60) }),
          { "--max-length", "1.5" },
          "limit of 1.5 s" },
        { "a note at 4.5e9 s beyond the largest limit",
          midiFile ({ repeated (Bytes ("\xff\xff\xff\x7f\xff\x01\x00", 7), 2000) + noteOn (0, 60) }, 1),
          { "--max-length", "86400" },
          "limit of 86400 s, the longest render there is" },
        { "a limit too small for four places",
          midiFile ({ noteOn (0, 60) + noteOff (480, 60) }),
          { "--max-length", "1e-9" },
          "limit of 1e-09 s (raise it" },
        { "a quarter note of 0 ticks", midiFile ({ noteOn (0, 60) }, 0), {}, "0 ticks" },
    };
    // The cases share one folder and nothing is cleared between them, so a file left by one case
    // also fails those after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto input = write ("in.mid", c.file);
        auto arguments = c.options;
        arguments.addArray ({ input.getFullPathName(), folder.getChildFile ("out.wav").getFullPathName() });
        const auto run = rendertest::runRendererWithin (arguments, 60000);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_TRUE (leftBehind ({ "in.mid" }).isEmpty()) << leftBehind ({ "in.mid" }).joinIntoString (", ");
    }
}

// Opening a pipe for reading blocks until someone writes to it, and nobody does here. /dev/zero
// opens at once but never ends. Both must be refused for not being regular files, whether given as
// MIDI, state or scale file.
TEST_F (RenderDoor, APipeIsNeverWaitedFor)
{
    const auto pipe = folder.getChildFile ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto midi = write ("in.mid", midiFile ({ noteOn (0, 60) }));
    const auto out = folder.getChildFile ("out.wav").getFullPathName();

    for (const auto& arguments : { juce::StringArray{ pipe.getFullPathName(), out },
                                   juce::StringArray{ "--state", pipe.getFullPathName(), midi.getFullPathName(), out },
                                   juce::StringArray{ "--scl", pipe.getFullPathName(), midi.getFullPathName(), out },
                                   juce::StringArray{ "--state", "/dev/zero", midi.getFullPathName(), out } })
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        const auto run = rendertest::runRendererWithin (arguments, 60000);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        // The message may come in English or in German.
        EXPECT_TRUE (run.output.contains ("regular file") || run.output.contains ("gewöhnliche Datei")) << run.output;
    }
}

// The note lasts 480 * 2 * 600 = 576000 ticks, 600 s of sound at the default tempo.
TEST_F (RenderDoor, ARenderStoppedBySignalLeavesNoFileBehind)
{
    // Long enough to be under way when the signal comes.
    const auto midi = write ("in.mid", midiFile ({ noteOn (0, 60) + noteOff (480 * 2 * 600, 60) }));
    const auto out = folder.getChildFile ("out.wav");

    // SIGKILL cannot be caught, so no handler can tidy up after it: the unfinished output must not
    // have a name in the folder at that moment.
    for (const int signalNumber : { SIGTERM, SIGINT, SIGKILL })
    {
        SCOPED_TRACE (signalNumber);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        // execl returns only when it fails. _exit then ends the copy of the test process without
        // running its exit handlers, and the normal exit with 127 fails the WIFSIGNALED check
        // below.
        if (child == 0)
        {
            ::execl (SCHLUERFORGEL_RENDER_TOOL, SCHLUERFORGEL_RENDER_TOOL, midi.getFullPathName().toRawUTF8(),
                     out.getFullPathName().toRawUTF8(), static_cast<char*> (nullptr));
            ::_exit (127);
        }

        // Until the render has written a good part; on a busy machine that takes longer.
        for (int i = 0; i < 600; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            struct stat info = {};
            if (::stat (("/proc/" + std::to_string (child) + "/fd").c_str(), &info) != 0)
                break;
            if (i >= 20)
                break;
        }
        ::kill (child, signalNumber);
        // Waiting for the child comes before looking at the folder, as it may still be running
        // when kill returns. It must have died of the signal, not exited normally.
        int status = 0;
        ::waitpid (child, &status, 0);
        EXPECT_TRUE (WIFSIGNALED (status)) << status;
        EXPECT_TRUE (leftBehind ({ "in.mid" }).isEmpty()) << leftBehind ({ "in.mid" }).joinIntoString (", ");
    }
}

TEST_F (RenderDoor, TuningMessagesInTheFileRetuneTheNotesAfterThem)
{
    // A4 played, then retuned half a semitone up by a single-note tuning change, played again.
    const auto midi = write ("in.mid", midiFile ({ noteOn (0, 69) + noteOff (960, 69) + tuningMessage (480) +
                                                   noteOn (0, 69) + noteOff (960, 69) }));
    const auto out = folder.getChildFile ("out.wav");
    const auto run = rendertest::runRenderer ({ "--tail", "0", midi.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto wav = rendertest::readWavFile (out);
    ASSERT_TRUE (wav.has_value());
    // The notes start at 0 s and 1.5 s and last 1 s each. Both windows run from 0.35 s to 0.9 s
    // after the onset, so the same stretch of each note is compared, clear of attack and release.
    const auto before = pitchestimate::estimateFundamental (wav->mono (0.35, 0.9), wav->sampleRate);
    const auto after = pitchestimate::estimateFundamental (wav->mono (1.85, 2.4), wav->sampleRate);
    ASSERT_TRUE (before.has_value() && after.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*after, *before), 50.0, 5.0)
        << *before << " Hz, then " << *after << " Hz";
}
