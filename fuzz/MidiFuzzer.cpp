// libFuzzer target: arbitrary bytes played as a session of MIDI, parameter moves and on-screen
// keys over blocks of varying sizes (the layout is fuzzing::MidiInputWriter's).
#include "fuzz/FuzzHarness.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Brought up once and never shut down, as in the state fuzzer.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto report = fuzzing::runMidiInput (data, size);
    if (! report.isClean())
    {
        std::fprintf (stderr, "bad samples %lld of %lld\n", static_cast<long long> (report.badSamples),
                      static_cast<long long> (report.samplesRendered));
        std::abort();
    }
    return 0;
}
