// libFuzzer target: arbitrary bytes read as a standard MIDI file and laid out as the renderer's
// schedule, block by block.
#include "tools/render/MidiFileReader.h"
#include "tools/render/MidiSchedule.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto reading = render::MidiFileReader::read (data, size);
    if (reading.ok() == reading.problem.isNotEmpty())
        std::abort();

    juce::MidiMessageSequence sequence;
    for (const auto& event : reading.events)
        sequence.addEvent (event.message, event.seconds);
    render::MidiSchedule schedule;
    schedule.setEvents (sequence, 48000.0);

    juce::MidiBuffer block;
    schedule.addEventsForBlock (0, 4096, block);
    return 0;
}
