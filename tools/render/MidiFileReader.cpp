#include "tools/render/MidiFileReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace render
{

namespace MidiFileReader
{
    namespace
    {
        class Bytes
        {
        public:
            Bytes (const juce::uint8* start, std::size_t size)
                : data (start)
                , end (size)
            {
            }

            bool atEnd() const noexcept { return pos >= end; }
            std::size_t left() const noexcept { return end - pos; }
            std::size_t position() const noexcept { return pos; }
            const juce::uint8* here() const noexcept { return data + pos; }

            bool byte (juce::uint8& b) noexcept
            {
                if (atEnd())
                    return false;
                b = data[pos++];
                return true;
            }

            juce::uint8 peek() const noexcept { return data[pos]; }

            bool skip (std::size_t n) noexcept
            {
                if (n > left())
                    return false;
                pos += n;
                return true;
            }

            bool bigEndian (int numBytes, std::uint32_t& value) noexcept
            {
                value = 0;
                for (int i = 0; i < numBytes; ++i)
                {
                    juce::uint8 b = 0;
                    if (! byte (b))
                        return false;
                    value = (value << 8) | b;
                }
                return true;
            }

            /** A variable-length quantity: at most four bytes, seven bits each. */
            bool quantity (std::uint32_t& value) noexcept
            {
                value = 0;
                for (int i = 0; i < 4; ++i)
                {
                    juce::uint8 b = 0;
                    if (! byte (b))
                        return false;
                    value = (value << 7) | (b & 0x7f);
                    if ((b & 0x80) == 0)
                        return true;
                }
                return false;
            }

        private:
            const juce::uint8* data;
            std::size_t end;
            std::size_t pos = 0;
        };

        struct TickEvent
        {
            std::uint64_t tick;
            std::size_t order; // the event's place in the file: tracks in turn, each in its own order
            juce::MidiMessage message;
        };

        struct Tempo
        {
            std::uint64_t tick;
            std::size_t order;
            double secondsPerQuarter;
        };

        int dataBytesOf (juce::uint8 status) noexcept
        {
            const auto kind = status & 0xf0;
            return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
        }

        /** What reading one event of a track says: nothing to carry on with the track, or the end of
        the track with the reason the file is refused (empty where the track simply ends there). */
        using TrackStop = std::optional<juce::String>;

        /** A meta event (after its FF): the track's end, a tempo change, or something to pass over. */
        TrackStop readMetaEvent (Bytes& track, std::uint64_t tick, const std::vector<TickEvent>& events,
                                 std::vector<Tempo>& tempos)
        {
            juce::uint8 type = 0;
            std::uint32_t length = 0;
            if (! track.byte (type) || ! track.quantity (length) || length > track.left())
                return juce::String();
            const auto* body = track.here();
            track.skip (length);
            if (type == 0x2f)
                return juce::String();
            if (type == 0x51 && length == 3)
            {
                const auto micros = (std::uint32_t (body[0]) << 16) | (std::uint32_t (body[1]) << 8) | body[2];
                if (micros == 0)
                    return juce::String ("it sets a tempo of 0 microseconds per quarter note");
                tempos.push_back ({ tick, events.size(), micros / 1000000.0 });
            }
            return std::nullopt;
        }

        /** A system-exclusive message (F0), or (F7) bytes sent as they are; only whole messages of a
        size the instrument reads are kept. */
        TrackStop readSystemExclusive (Bytes& track, juce::uint8 status, std::uint64_t tick,
                                       std::vector<TickEvent>& events)
        {
            std::uint32_t length = 0;
            if (! track.quantity (length) || length > track.left())
                return juce::String();
            const auto* body = track.here();
            track.skip (length);
            if (status == 0xf0 && length > 0 && length <= maxSysExBytes && body[length - 1] == 0xf7)
            {
                juce::HeapBlock<juce::uint8> whole (length + 1);
                whole[0] = 0xf0;
                std::memcpy (whole + 1, body, length);
                events.push_back ({ tick, events.size(), juce::MidiMessage (whole, (int) length + 1) });
            }
            return std::nullopt;
        }

        /** Reads one track's events. A track that is damaged partway keeps what came before the
        damage, as a player would have played it. */
        juce::String readTrack (Bytes track, std::vector<TickEvent>& events, std::vector<Tempo>& tempos,
                                std::size_t& numEvents)
        {
            std::uint64_t tick = 0;
            juce::uint8 runningStatus = 0;

            while (! track.atEnd())
            {
                std::uint32_t delta = 0;
                if (! track.quantity (delta))
                    return {};
                tick += delta;

                if (++numEvents > maxEvents)
                    return "it holds more than " + juce::String ((juce::int64) maxEvents) + " events";

                // A delta time with no event after it ends the track.
                if (track.atEnd())
                    return {};

                juce::uint8 status = track.peek();
                if (status >= 0x80)
                    track.skip (1);
                else if (runningStatus != 0)
                    status = runningStatus;
                else
                    return {};

                if (status == 0xff)
                {
                    if (const auto stop = readMetaEvent (track, tick, events, tempos))
                        return *stop;
                    continue;
                }

                if (status == 0xf0 || status == 0xf7)
                {
                    runningStatus = 0;
                    if (const auto stop = readSystemExclusive (track, status, tick, events))
                        return *stop;
                    continue;
                }

                if (status >= 0xf0)
                    return {}; // no other system message belongs in a file

                runningStatus = status;
                juce::uint8 data[2] = {};
                const int numData = dataBytesOf (status);
                for (int i = 0; i < numData; ++i)
                    if (! track.byte (data[i]) || data[i] >= 0x80)
                        return {};

                events.push_back ({ tick, events.size(),
                                    numData == 1 ? juce::MidiMessage (status, data[0])
                                                 : juce::MidiMessage (status, data[0], data[1]) });
            }
            return {};
        }

        /** Seconds of every event from its tick, in one sweep over the events and the tempo changes
        together; the same arithmetic as a player that sums each tempo's stretch in turn. */
        void placeInTime (std::vector<TickEvent>& events, std::vector<Tempo>& tempos, int ticksPerQuarter,
                          std::vector<TimedMessage>& out)
        {
            const auto byTick = [] (const auto& a, const auto& b)
            { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; };
            // A file of one track is in order already; only tracks side by side need sorting.
            if (! std::is_sorted (tempos.begin(), tempos.end(), byTick))
                std::stable_sort (tempos.begin(), tempos.end(), byTick);
            if (! std::is_sorted (events.begin(), events.end(), byTick))
                std::stable_sort (events.begin(), events.end(), byTick);

            const double tickLength = 1.0 / ticksPerQuarter;
            double secondsPerTick = 0.5 * tickLength; // 120 beats a minute until the first change
            double lastTempoTick = 0.0, secondsThere = 0.0;
            std::size_t nextTempo = 0;

            out.reserve (events.size());
            for (auto& event : events)
            {
                const auto time = static_cast<double> (event.tick);
                while (nextTempo < tempos.size() && static_cast<double> (tempos[nextTempo].tick) < time)
                {
                    const auto tempoTime = static_cast<double> (tempos[nextTempo].tick);
                    secondsThere += (tempoTime - lastTempoTick) * secondsPerTick;
                    lastTempoTick = tempoTime;
                    // Of several changes at one tick, the last counts.
                    while (nextTempo < tempos.size() && static_cast<double> (tempos[nextTempo].tick) == tempoTime)
                        secondsPerTick = tickLength * tempos[nextTempo++].secondsPerQuarter;
                }
                out.push_back ({ secondsThere + (time - lastTempoTick) * secondsPerTick, std::move (event.message) });
            }
        }

        /** What the header says: how many tracks follow and how long a tick is, in quarter notes
        (ticksPerQuarter) or, for a file timed by frames, in seconds (ticksPerSecond). */
        struct Header
        {
            std::uint32_t numTracks = 0;
            int ticksPerQuarter = 0;
            double ticksPerSecond = 0.0;
        };

        /** Reads the header chunk (inside a RIFF "RMID" file too); returns what is wrong with it, or
        nothing. */
        juce::String readHeader (Bytes& file, const void* data, std::size_t numBytes, Header& header)
        {
            // A RIFF "RMID" file carries the standard MIDI file inside; its header comes within a few bytes.
            if (numBytes >= 12 && std::memcmp (data, "RIFF", 4) == 0)
            {
                const auto* bytes = static_cast<const char*> (data);
                const auto searched = std::min<std::size_t> (numBytes, 64);
                static constexpr char mthd[] = { 'M', 'T', 'h', 'd' };
                const auto* found = std::search (bytes, bytes + searched, std::begin (mthd), std::end (mthd));
                if (found == bytes + searched)
                    return "it is not a standard MIDI file";
                file.skip (static_cast<std::size_t> (found - bytes));
            }

            std::uint32_t chunk = 0, headerLength = 0, format = 0, division = 0;
            if (! file.bigEndian (4, chunk) || chunk != 0x4d546864 /* MThd */ || ! file.bigEndian (4, headerLength) ||
                headerLength < 6 || headerLength > file.left() || ! file.bigEndian (2, format) ||
                ! file.bigEndian (2, header.numTracks) || ! file.bigEndian (2, division))
                return "it is not a standard MIDI file";
            file.skip (headerLength - 6);

            if (format > 2)
                return "it is a MIDI file of format " + juce::String ((int) format) + ", not 0, 1 or 2";

            if ((division & 0x8000) == 0)
            {
                if (division == 0)
                    return "its timing makes no sense: a quarter note of 0 ticks";
                header.ticksPerQuarter = static_cast<int> (division);
                return {};
            }

            const int framesPerSecond = -static_cast<std::int8_t> (division >> 8);
            const int ticksPerFrame = static_cast<int> (division & 0xff);
            if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
                ticksPerFrame == 0)
                return "its timing makes no sense: " + juce::String (framesPerSecond) + " frames a second of " +
                       juce::String (ticksPerFrame) + " ticks";
            header.ticksPerSecond = static_cast<double> (framesPerSecond * ticksPerFrame);
            return {};
        }

        /** Reads the track chunks the header announces, passing over chunks of other kinds; returns
        what is wrong with them, or nothing. */
        juce::String readTracks (Bytes& file, std::uint32_t numTracks, std::vector<TickEvent>& events,
                                 std::vector<Tempo>& tempos)
        {
            std::size_t numEvents = 0;
            std::uint32_t tracksFound = 0;

            while (file.left() >= 8 && tracksFound < numTracks)
            {
                std::uint32_t chunk = 0, length = 0;
                file.bigEndian (4, chunk);
                file.bigEndian (4, length);
                // A track cut off by the end of the file is read as far as it goes.
                const auto size = std::min<std::size_t> (length, file.left());
                const Bytes track (file.here(), size);
                file.skip (size);

                if (chunk != 0x4d54726b /* MTrk */)
                    continue; // a chunk of a kind the format leaves to others

                ++tracksFound;
                if (const auto problem = readTrack (track, events, tempos, numEvents); problem.isNotEmpty())
                    return problem;
            }
            return {};
        }
    } // namespace

    Contents read (const void* data, std::size_t numBytes)
    {
        Contents reading;
        const auto fail = [&] (const juce::String& why)
        {
            reading.events.clear();
            reading.problem = why;
            return reading;
        };

        if (numBytes > maxFileBytes)
            return fail ("it is larger than " + juce::String ((juce::int64) maxFileBytes / (1024 * 1024)) +
                         " MiB, which no MIDI file for the instrument needs");

        Bytes file (static_cast<const juce::uint8*> (data), numBytes);
        Header header;
        if (const auto problem = readHeader (file, data, numBytes, header); problem.isNotEmpty())
            return fail (problem);

        std::vector<TickEvent> events;
        std::vector<Tempo> tempos;
        if (const auto problem = readTracks (file, header.numTracks, events, tempos); problem.isNotEmpty())
            return fail (problem);

        if (header.ticksPerQuarter > 0)
        {
            placeInTime (events, tempos, header.ticksPerQuarter, reading.events);
        }
        else
        {
            std::sort (events.begin(), events.end(),
                       [] (const auto& a, const auto& b)
                       { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
            reading.events.reserve (events.size());
            for (auto& event : events)
                reading.events.push_back (
                    { static_cast<double> (event.tick) / header.ticksPerSecond, std::move (event.message) });
        }
        return reading;
    }
} // namespace MidiFileReader
} // namespace render
