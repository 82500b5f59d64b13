// Renders the notes of a note list (see wasm-notes.txt) with the framework-free instrument in
// render quanta of 128 samples, as the web page's worklet does, and writes the samples as raw
// 32-bit floats: all of the left channel, then all of the right.
//   synth_render_raw NOTES OUTPUT

#include "synth/Instrument.h"
#include "synth/ParameterRow.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One timed line of the list. What a, b and c mean depends on kind: for "param" a is the
// parameter's index and b its value, for "midi" they are the status byte and two data bytes.
// sample counts from the start of the output.
struct Line
{
    std::string kind;
    long sample = 0;
    double a = 0, b = 0, c = 0;
    std::vector<std::uint8_t> bytes; // a system-exclusive message, F0 to F7
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: synth_render_raw NOTES OUTPUT\n";
        return 2;
    }

    std::ifstream notes (argv[1]);
    std::vector<Line> lines;
    // Stays 0 when the list has no end line or could not be opened, and both cases end in the
    // error below.
    long end = 0;
    int program = 0;
    for (std::string text; std::getline (notes, text);)
    {
        std::istringstream words (text);
        Line line;
        // Blank lines fail the extraction and are skipped before kind[0] is looked at.
        if (! (words >> line.kind) || line.kind[0] == '#')
            continue;
        if (line.kind == "program")
            words >> program;
        else if (line.kind == "end")
            words >> end;
        else if (line.kind == "sysex")
        {
            words >> line.sample;
            // Reads hexadecimal bytes until the line runs out; F0 becomes 240.
            for (std::string byte; words >> byte;)
                line.bytes.push_back (static_cast<std::uint8_t> (std::stoi (byte, nullptr, 16)));
            lines.push_back (line);
        }
        else
        {
            // Numbers missing at the end of a line stay 0, so a "param" line can stop after b.
            words >> line.sample >> line.a >> line.b >> line.c;
            lines.push_back (line);
        }
    }
    if (end <= 0)
    {
        std::cerr << "no end in " << argv[1] << "\n";
        return 1;
    }

    constexpr int quantum = 128;
    constexpr double sampleRate = 48000.0;
    schluerf::ParameterRow row;
    // The whole list has been read by now, so the last program line counts wherever it stands.
    for (int i = 0; i < schluerf::ParameterRow::count(); ++i)
        row.set (i, schluerf::ParameterRow::programValue (program, i));

    schluerf::Instrument instrument;
    instrument.setSettings (row.settings());
    instrument.prepare (sampleRate);

    std::vector<float> left (static_cast<std::size_t> (end)), right (static_cast<std::size_t> (end));
    for (long start = 0; start < end; start += quantum)
    {
        // The last quantum is cut to fit: an end of 300 gives 128, 128 and 44 frames.
        const int frames = static_cast<int> (std::min<long> (quantum, end - start));
        bool changed = false;
        // The whole list is searched for each quantum, so its lines need not be sorted by time.
        // The range is half open: sample 128 falls in the second quantum, at offset 0.
        for (const auto& line : lines)
        {
            if (line.sample < start || line.sample >= start + frames)
                continue;
            if (line.kind == "param")
            {
                // A parameter change counts from the start of its quantum, whatever its exact
                // sample: one at 200 already acts from 128. MIDI events keep their offset, here
                // 72.
                row.set (static_cast<int> (line.a), static_cast<float> (line.b));
                changed = true;
            }
            else if (line.kind == "sysex")
            {
                instrument.addEvent (static_cast<int> (line.sample - start), line.bytes.data(),
                                     static_cast<int> (line.bytes.size()));
            }
            else if (line.kind == "midi")
            {
                const int status = static_cast<int> (line.a);
                const std::uint8_t data[3] = { static_cast<std::uint8_t> (status), static_cast<std::uint8_t> (line.b),
                                               static_cast<std::uint8_t> (line.c) };
                // The channel is masked off, so 0xc5 counts as 0xc0. Program change and channel
                // pressure have one data byte, hence two bytes in all; the other channel messages
                // have three.
                const int kind = status & 0xf0;
                instrument.addEvent (static_cast<int> (line.sample - start), data,
                                     kind == 0xc0 || kind == 0xd0 ? 2 : 3);
            }
        }
        if (changed)
            instrument.setSettings (row.settings());

        instrument.process (left.data() + start, right.data() + start, frames);
    }

    // Binary mode keeps Windows from expanding sample bytes that happen to equal a newline.
    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (left.data()),
               static_cast<std::streamsize> (left.size() * sizeof (float)));
    out.write (reinterpret_cast<const char*> (right.data()),
               static_cast<std::streamsize> (right.size() * sizeof (float)));
    return out.good() ? 0 : 1;
}
