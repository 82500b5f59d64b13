// libFuzzer target: arbitrary bytes handed to setStateInformation, as a host restoring a damaged
// project would; then a chord is played and the state saved and restored again.
#include "fuzz/FuzzHarness.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Parameter trees and timers need JUCE brought up, once for the whole run. It is never shut
    // down: at exit JUCE's own statics may already be gone.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto report = fuzzing::runStateInput (data, size);
    if (! report.isClean())
    {
        std::fprintf (stderr, "bad samples %lld, parameters out of range %d, changed by reload %d\n",
                      static_cast<long long> (report.badSamples), report.parametersOutOfRange,
                      report.parametersChangedByReload);
        std::abort();
    }
    return 0;
}
