// Tells which of several settings a recording of one note was played with:
//
//   schluerforgel-burp-match RECORDING.wav KEY VELOCITY HOLD_SECONDS EXPECTED CANDIDATE...
//
// CANDIDATE is NAME or NAME:ID=VALUE,ID=VALUE,... : settings of a fresh instrument, each VALUE a
// plain value or one of the parameter's own texts ("Hickser", "endlos", "-3 dB"); EXPECTED names
// the candidate the recording should match. The recording holds the first note a fresh instrument
// played (KEY pressed with VELOCITY 1..127 for HOLD_SECONDS). A voice's first note depends on its
// key and the settings alone, so the instrument plays the same samples wherever it runs: the tool
// plays the key with each candidate's settings on a processor of its own and compares each with
// the recording (the normalised correlation at the best alignment with the recording's first
// sound, over the note's first 0.4 s at most).
//
// Prints how far each candidate lies from the recording (1 minus that correlation); exits with 0
// when EXPECTED matches best and clearly, 1 when another candidate matches best, 3 when EXPECTED
// matches best but not clearly (a recording with a gap, as a dropped cycle of a busy sound server
// leaves: worth recording again), 2 on a wrong argument or a recording that cannot be read.

#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"
#include "tests/e2e/RecordingFile.h"

#include <cmath>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Candidate
{
    juce::String name;
    std::vector<std::pair<const schluerf::Parameters::Info*, float>> settings;
};

std::optional<Candidate> parseCandidate (const juce::String& text)
{
    Candidate candidate;
    candidate.name = text.upToFirstOccurrenceOf (":", false, false);

    for (const auto& setting : juce::StringArray::fromTokens (text.fromFirstOccurrenceOf (":", false, false), ",", ""))
    {
        const auto* info =
            schluerf::Parameters::find (setting.upToFirstOccurrenceOf ("=", false, false).trim().toStdString());
        if (info == nullptr || ! setting.contains ("="))
            return std::nullopt;

        const auto value = info->fromText (setting.fromFirstOccurrenceOf ("=", false, false).trim().toStdString());
        if (! value.has_value())
            return std::nullopt;

        candidate.settings.emplace_back (info, *value);
    }

    return candidate.name.isNotEmpty() ? std::optional<Candidate> (candidate) : std::nullopt;
}

/** The key with the candidate's settings, as a fresh instrument plays it: mixed to mono. */
std::vector<float> play (const Candidate& candidate, int key, int velocity, double hold, double seconds)
{
    const juce::ScopedNoDenormals noDenormals; // as every host's audio callback runs the plug-in
    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    for (const auto& [info, value] : candidate.settings)
    {
        auto* parameter = processor.getValueTreeState().getParameter (info->id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A while without notes first, as in a host between setting the controls and the first key:
    // the output level glides to a new setting over a few milliseconds.
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < 20; ++i)
    {
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
    }

    const auto total = static_cast<int> (seconds * sampleRate);
    const auto release = static_cast<int> (hold * sampleRate);
    std::vector<float> mono (static_cast<std::size_t> (total), 0.0f);

    for (int start = 0; start < total; start += blockSize)
    {
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, key, static_cast<juce::uint8> (velocity)), 0);
        if (release >= start && release < start + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, key, static_cast<juce::uint8> (velocity)), release - start);

        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int i = 0; i < blockSize && start + i < total; ++i)
            mono[static_cast<std::size_t> (start + i)] = buffer.getSample (0, i) + buffer.getSample (1, i);
    }

    return mono;
}

/** Where the recording's first sound begins: the first sample above a thousandth of its peak. */
std::size_t firstSound (const std::vector<float>& samples, float peak)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs (samples[i]) > 0.001f * peak)
            return i;

    return samples.size();
}

/** The best normalised correlation of the reference with the recording, the reference's first
    sound placed within `slack` samples of the recording's first sound at `at`. (A soft attack
    rises slowly, so the first sound can come well after the note began.) */
double bestMatch (const std::vector<float>& recording, std::size_t at, const std::vector<float>& reference, int slack)
{
    double best = -1.0;
    float referencePeak = 0.0f;
    for (const auto sample : reference)
        referencePeak = std::max (referencePeak, std::abs (sample));
    const auto referenceAt = static_cast<long> (firstSound (reference, referencePeak));

    for (int lag = -slack; lag <= slack; ++lag)
    {
        const auto offset = static_cast<long> (at) - referenceAt + lag;
        if (offset < 0)
            continue;

        double product = 0.0, recordingEnergy = 0.0, referenceEnergy = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i)
        {
            const auto j = static_cast<std::size_t> (offset) + i;
            const double x = j < recording.size() ? recording[j] : 0.0;
            const double y = reference[i];
            product += x * y;
            recordingEnergy += x * x;
            referenceEnergy += y * y;
        }

        if (recordingEnergy > 0.0 && referenceEnergy > 0.0)
            best = std::max (best, product / std::sqrt (recordingEnergy * referenceEnergy));
    }

    return best;
}

int usage()
{
    std::cerr << "usage: schluerforgel-burp-match RECORDING.wav KEY VELOCITY HOLD_SECONDS EXPECTED "
                 "NAME[:ID=VALUE,...]...\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 7)
        return usage();

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto key = juce::String (argv[2]).getIntValue();
    const auto velocity = juce::String (argv[3]).getIntValue();
    const auto hold = juce::String (argv[4]).getDoubleValue();
    const auto expected = juce::String::fromUTF8 (argv[5]);
    std::vector<Candidate> candidates;

    for (int i = 6; i < argc; ++i)
    {
        const auto candidate = parseCandidate (juce::String::fromUTF8 (argv[i]));
        if (! candidate.has_value())
            return usage();
        candidates.push_back (*candidate);
    }

    if (key < 0 || key > 127 || velocity < 1 || velocity > 127 || ! (hold > 0.0))
        return usage();

    const auto recording =
        recordingfile::read (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));

    if (! recording.has_value() || recording->sampleRate != sampleRate || recording->peak <= 0.0f)
    {
        std::cerr << "no recording at 48 kHz with sound in it: " << argv[1] << "\n";
        return 2;
    }

    const auto at = firstSound (recording->mono, recording->peak);
    std::cout << argv[1] << ": first sound at " << juce::String (static_cast<double> (at) / sampleRate, 3) << " s\n";

    // How far each candidate lies from the recording: 1 minus the correlation. The right one lies
    // within rounding of it. The burp types differ in their modulation, not their pitch, so a
    // wrong one still correlates well, but lies many times farther away.
    juce::String best;
    double bestDistance = 2.0, runnerUp = 2.0;

    for (const auto& candidate : candidates)
    {
        const auto reference = play (candidate, key, velocity, hold, std::min (hold, 0.4));
        const auto distance = 1.0 - bestMatch (recording->mono, at, reference, 256);
        std::cout << "  " << candidate.name << ": " << juce::String (distance, 7) << "\n";

        if (distance < bestDistance)
        {
            runnerUp = bestDistance;
            bestDistance = distance;
            best = candidate.name;
        }
        else
        {
            runnerUp = std::min (runnerUp, distance);
        }
    }

    const bool clear = bestDistance < 0.001 && runnerUp > 10.0 * bestDistance;
    std::cout << "plays " << best << (clear ? "" : " (not clearly)") << "; expected " << expected << "\n";

    if (best != expected)
        return 1;

    return clear ? 0 : 3;
}
