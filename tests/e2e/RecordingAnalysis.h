#pragma once

// Reads back what a host played: finds the separate burps in a recording of the instrument's
// output and measures the pitch of each, so a script can check that every key it pressed sounded
// at that key's pitch.

#include "tests/support/PitchEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace recordingcheck
{

/** One burp found in a recording: from the first to the last loud moment, in seconds. */
struct Sound
{
    double start = 0.0;
    double end = 0.0;
    bool cutOff = false; // runs into the start or the end of the recording
};

struct SoundSearch
{
    double frameSeconds = 0.01;
    double thresholdBelowLoudest = 24.0; // dB under the loudest frame that still counts as sounding
    double quietGapSeconds = 0.15;       // a burp has ended after this long below the threshold
    double silentLevel = 1.0e-4;         // a recording whose loudest frame stays below this is silent
};

/** Root-mean-square level of consecutive frames. */
inline std::vector<double> frameLevels (const std::vector<float>& samples, std::size_t frameLength)
{
    std::vector<double> levels;

    for (std::size_t start = 0; frameLength > 0 && start + frameLength <= samples.size(); start += frameLength)
    {
        double sum = 0.0;

        for (std::size_t i = start; i < start + frameLength; ++i)
            sum += static_cast<double> (samples[i]) * static_cast<double> (samples[i]);

        levels.push_back (std::sqrt (sum / static_cast<double> (frameLength)));
    }

    return levels;
}

/** The stretches in which the recording sounds, separated by quiet gaps. The threshold follows the
    loudest moment, so the quiet reverb tail between two burps does not join them. */
inline std::vector<Sound> findSounds (const std::vector<float>& samples, double sampleRate, SoundSearch search = {})
{
    const auto frameLength = static_cast<std::size_t> (std::lround (search.frameSeconds * sampleRate));
    const auto levels = frameLevels (samples, frameLength);

    if (levels.empty())
        return {};

    const double loudest = *std::max_element (levels.begin(), levels.end());

    if (! (loudest > search.silentLevel))
        return {};

    const double threshold = loudest * std::pow (10.0, -search.thresholdBelowLoudest / 20.0);
    const auto gapFrames = static_cast<std::size_t> (std::lround (search.quietGapSeconds / search.frameSeconds));

    std::vector<Sound> sounds;
    std::optional<std::size_t> firstLoud;
    std::size_t lastLoud = 0;

    const auto close = [&] (bool reachesEnd)
    {
        Sound sound;
        sound.start = static_cast<double> (*firstLoud) * search.frameSeconds;
        sound.end = static_cast<double> (lastLoud + 1) * search.frameSeconds;
        sound.cutOff = *firstLoud == 0 || reachesEnd;
        sounds.push_back (sound);
        firstLoud.reset();
    };

    for (std::size_t frame = 0; frame < levels.size(); ++frame)
    {
        if (levels[frame] >= threshold)
        {
            if (! firstLoud.has_value())
                firstLoud = frame;

            lastLoud = frame;
        }
        else if (firstLoud.has_value() && frame - lastLoud >= gapFrames)
        {
            close (false);
        }
    }

    if (firstLoud.has_value())
        close (lastLoud + gapFrames >= levels.size());

    return sounds;
}

/** Where in a burp its pitch is measured: after the scoop of the onset has settled and before the
    release lets the pitch sag. */
struct MeasuringWindow
{
    double afterOnset = 0.25;
    double longest = 0.4;
    double beforeEnd = 0.1;
    double shortest = 0.15;
};

/** The fundamental of a burp in Hz, or nothing when it is too short or shows no clear pitch. */
inline std::optional<double> measurePitch (const std::vector<float>& samples, double sampleRate, const Sound& sound,
                                           MeasuringWindow window = {})
{
    const double from = sound.start + window.afterOnset;
    const double to = std::min (from + window.longest, sound.end - window.beforeEnd);

    if (to - from < window.shortest)
        return std::nullopt;

    const auto first = static_cast<std::size_t> (std::lround (from * sampleRate));
    const auto last = std::min (samples.size(), static_cast<std::size_t> (std::lround (to * sampleRate)));

    if (last <= first)
        return std::nullopt;

    return pitchestimate::estimateFundamental (samples.data() + first, last - first, sampleRate);
}

/** What was heard of one burp, against the key it should have sounded. */
struct HeardNote
{
    Sound sound;
    std::optional<double> hz;
    int expectedNote = 0;
    std::optional<double> centsOff;
};

/** Pairs the burps with the keys that were played. In order, the n-th burp belongs to the n-th key
    and there must be exactly as many burps as keys. In a loop the recording may start anywhere in
    the pattern and hold more than one round of it: the keys are matched in their order from the
    starting point that fits best, and burps cut off by the ends of the recording are left out. */
struct Verdict
{
    std::vector<HeardNote> notes;
    std::vector<std::string> problems;
    double largestCentsOff = 0.0;

    bool passed() const { return problems.empty(); }
};

inline std::vector<HeardNote> pairWithKeys (const std::vector<Sound>& sounds, const std::vector<float>& samples,
                                            double sampleRate, const std::vector<int>& keys, std::size_t rotation)
{
    std::vector<HeardNote> heard;

    for (std::size_t i = 0; i < sounds.size(); ++i)
    {
        HeardNote note;
        note.sound = sounds[i];
        note.hz = measurePitch (samples, sampleRate, sounds[i]);
        note.expectedNote = keys[(i + rotation) % keys.size()];

        if (note.hz.has_value())
            note.centsOff = pitchestimate::centsBetween (*note.hz, pitchestimate::noteToHz (note.expectedNote));

        heard.push_back (note);
    }

    return heard;
}

inline Verdict judge (const std::vector<float>& samples, double sampleRate, const std::vector<int>& keys, bool keysLoop,
                      double toleranceCents)
{
    Verdict verdict;

    for (auto sample : samples)
    {
        if (! std::isfinite (sample))
        {
            verdict.problems.push_back ("the recording holds samples that are not finite numbers");
            return verdict;
        }
    }

    auto sounds = findSounds (samples, sampleRate);

    if (sounds.empty())
    {
        verdict.problems.push_back ("the recording is silent");
        return verdict;
    }

    if (keys.empty())
    {
        verdict.problems.push_back ("no keys given to compare with");
        return verdict;
    }

    if (keysLoop)
        sounds.erase (std::remove_if (sounds.begin(), sounds.end(), [] (const Sound& s) { return s.cutOff; }),
                      sounds.end());

    const bool countFits = keysLoop ? sounds.size() >= keys.size() : sounds.size() == keys.size();

    if (! countFits)
        verdict.problems.push_back (std::to_string (sounds.size()) + " burps heard for " +
                                    std::to_string (keys.size()) + " keys played");

    const auto worstOf = [toleranceCents] (const std::vector<HeardNote>& heard)
    {
        double worst = 0.0;

        for (const auto& note : heard)
            worst = std::max (worst, note.centsOff.has_value() ? std::abs (*note.centsOff) : 10.0 * toleranceCents);

        return worst;
    };

    const std::size_t rotations = keysLoop ? keys.size() : 1;
    verdict.notes = pairWithKeys (sounds, samples, sampleRate, keys, 0);

    for (std::size_t rotation = 1; rotation < rotations; ++rotation)
    {
        auto heard = pairWithKeys (sounds, samples, sampleRate, keys, rotation);

        if (worstOf (heard) < worstOf (verdict.notes))
            verdict.notes = std::move (heard);
    }

    for (std::size_t i = 0; i < verdict.notes.size(); ++i)
    {
        const auto& note = verdict.notes[i];
        const auto which = "burp " + std::to_string (i + 1) + " (key " + std::to_string (note.expectedNote) + ")";

        if (! note.centsOff.has_value())
        {
            verdict.problems.push_back (which + " has no measurable pitch");
            continue;
        }

        verdict.largestCentsOff = std::max (verdict.largestCentsOff, std::abs (*note.centsOff));

        if (std::abs (*note.centsOff) > toleranceCents)
            verdict.problems.push_back (which + " is " + std::to_string (*note.centsOff) + " cents off");
    }

    return verdict;
}

} // namespace recordingcheck
