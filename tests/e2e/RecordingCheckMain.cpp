// Checks a recording of the instrument against the keys that were played:
//
//   schluerforgel-recording-check [--loop] [--tolerance CENTS] RECORDING.wav KEY...
//
// Every burp in the recording must sound within the tolerance (10 cents unless given) of its
// key's equal-tempered pitch, in the order the keys were played. With --loop the keys are a
// repeating pattern that the recording may join anywhere.
//
// Prints what it heard; exits with 0 when everything fits, 1 when it does not and 2 when the
// recording cannot be read.

#include "tests/e2e/RecordingAnalysis.h"
#include "tests/e2e/RecordingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: schluerforgel-recording-check [--loop] [--tolerance CENTS] RECORDING.wav KEY...\n";
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    bool keysLoop = false;
    double toleranceCents = 10.0;
    juce::String path;
    std::vector<int> keys;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);

        if (argument == "--loop")
            keysLoop = true;
        else if (argument == "--tolerance" && i + 1 < argc)
            toleranceCents = juce::String (argv[++i]).getDoubleValue();
        else if (path.isEmpty())
            path = argument;
        else if (argument.containsOnly ("0123456789") && argument.getIntValue() <= 127)
            keys.push_back (argument.getIntValue());
        else
            return usage();
    }

    if (path.isEmpty() || keys.empty() || ! (toleranceCents > 0.0))
        return usage();

    const auto recording = recordingfile::read (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (! recording.has_value())
    {
        std::cerr << "cannot read a recording from " << path << "\n";
        return 2;
    }

    std::cout << path << ": " << recording->mono.size() / recording->sampleRate << " s, " << recording->numChannels
              << " channels at " << recording->sampleRate << " Hz, peak "
              << juce::Decibels::toString (juce::Decibels::gainToDecibels (recording->peak)) << "\n";

    const auto verdict = recordingcheck::judge (recording->mono, recording->sampleRate, keys, keysLoop, toleranceCents);

    for (std::size_t i = 0; i < verdict.notes.size(); ++i)
    {
        const auto& note = verdict.notes[i];
        std::cout << "burp " << i + 1 << ": " << juce::String (note.sound.start, 2) << " s to "
                  << juce::String (note.sound.end, 2) << " s, key " << note.expectedNote << " ("
                  << juce::String (pitchestimate::noteToHz (note.expectedNote), 2) << " Hz), heard ";

        if (note.hz.has_value() && note.centsOff.has_value())
            std::cout << juce::String (*note.hz, 2) << " Hz, " << juce::String (*note.centsOff, 1) << " cents\n";
        else
            std::cout << "no clear pitch\n";
    }

    for (const auto& problem : verdict.problems)
        std::cout << "PROBLEM: " << problem << "\n";

    std::cout << (verdict.passed() ? "PASS" : "FAIL") << ": largest error " << juce::String (verdict.largestCentsOff, 1)
              << " cents, tolerance " << juce::String (toleranceCents, 1) << " cents\n";

    return verdict.passed() ? 0 : 1;
}
