#pragma once

// Helpers for the renderer's tests: running the tool, writing small MIDI files and reading
// back what the tool wrote.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace rendertest
{
/** What a run of a command-line tool left behind. */
struct ToolRun
{
    int exitCode = -1;
    juce::String output; // standard output and standard error, interleaved
};

inline ToolRun runTool (const juce::String& executable, const juce::StringArray& arguments)
{
    juce::StringArray command (executable);
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "could not start " + executable;
        return run;
    }

    run.output = process.readAllProcessOutput();

    if (process.waitForProcessToFinish (120000))
        run.exitCode = (int) process.getExitCode();

    return run;
}

inline ToolRun runRenderer (const juce::StringArray& arguments)
{
    return runTool (SCHLUERFORGEL_RENDER_TOOL, arguments);
}

/** Runs the renderer with a deadline: if it has not ended by then it is stopped, and the run has
    no exit code (-1). Its output is read after it ends, so it must be short (a few lines). */
inline ToolRun runRendererWithin (const juce::StringArray& arguments, int timeoutMilliseconds)
{
    juce::StringArray command (SCHLUERFORGEL_RENDER_TOOL);
    command.addArray (arguments);

    juce::ChildProcess process;
    ToolRun run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "could not start " + command[0];
        return run;
    }

    if (! process.waitForProcessToFinish (timeoutMilliseconds))
    {
        process.kill();
        run.output = "still running after " + juce::String (timeoutMilliseconds) + " ms, stopped";
        return run;
    }

    run.exitCode = (int) process.getExitCode();
    run.output = process.readAllProcessOutput();
    return run;
}

/** The lines of the renderer's --list-params (after the given options) by parameter ID, the
    heading left out. Each line ends in the current value's own text in parentheses. */
inline std::map<juce::String, juce::String> listParameters (const juce::StringArray& options)
{
    auto arguments = options;
    arguments.add ("--list-params");
    const auto run = runRenderer (arguments);
    EXPECT_EQ (run.exitCode, 0) << run.output;

    std::map<juce::String, juce::String> lines;

    for (const auto& line : juce::StringArray::fromLines (run.output))
        if (line.isNotEmpty() && ! line.startsWith ("ID "))
            lines[line.upToFirstOccurrenceOf (" ", false, false)] = line;

    return lines;
}

/** One note of a test tune, in seconds; a note without a length is never released. */
struct TestNote
{
    double start;
    std::optional<double> length;
    int noteNumber;
    int velocity = 100;
};

/** Writes a type 1 file at 120 beats per minute with the notes on one track. */
inline void writeMidiFile (const juce::File& file, const std::vector<TestNote>& notes)
{
    constexpr int ticksPerBeat = 960;
    constexpr double ticksPerSecond = ticksPerBeat * 2.0;

    juce::MidiMessageSequence tempo;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);

    juce::MidiMessageSequence track;

    for (const auto& note : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, note.noteNumber, (juce::uint8) note.velocity),
                        note.start * ticksPerSecond);

        if (note.length.has_value())
            track.addEvent (juce::MidiMessage::noteOff (1, note.noteNumber),
                            (note.start + *note.length) * ticksPerSecond);
    }

    track.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerBeat);
    midi.addTrack (tempo);
    midi.addTrack (track);

    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (midi.writeTo (stream, 1));
}

/** A WAV file read back whole. */
struct WavContents
{
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloatingPoint = false;
    juce::AudioBuffer<float> audio;

    int getNumSamples() const { return audio.getNumSamples(); }

    /** The channels summed to one signal, between two times in seconds. */
    std::vector<float> mono (double startSeconds, double endSeconds) const
    {
        const auto [first, last] = sampleRange (startSeconds, endSeconds);
        std::vector<float> samples ((size_t) (last - first), 0.0f);

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = first; i < last; ++i)
                samples[(size_t) (i - first)] += audio.getSample (channel, i);

        return samples;
    }

    /** The largest magnitude in any channel between two times in seconds. */
    float peak (double startSeconds, double endSeconds) const
    {
        const auto [first, last] = sampleRange (startSeconds, endSeconds);
        return audio.getMagnitude (first, last - first);
    }

    /** Index of the first sample that is not exactly zero in any channel, or -1. */
    int firstSoundingSample() const
    {
        for (int i = 0; i < getNumSamples(); ++i)
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                if (audio.getSample (channel, i) != 0.0f)
                    return i;

        return -1;
    }

    /** True when both hold exactly the same samples. */
    bool sameAudioAs (const WavContents& other) const
    {
        if (getNumSamples() != other.getNumSamples() || audio.getNumChannels() != other.audio.getNumChannels())
            return false;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < getNumSamples(); ++i)
                if (audio.getSample (channel, i) != other.audio.getSample (channel, i))
                    return false;

        return true;
    }

private:
    std::pair<int, int> sampleRange (double startSeconds, double endSeconds) const
    {
        const auto first = juce::jlimit (0, getNumSamples(), juce::roundToInt (startSeconds * sampleRate));
        const auto last = juce::jlimit (first, getNumSamples(), juce::roundToInt (endSeconds * sampleRate));
        return { first, last };
    }
};

inline std::optional<WavContents> readWavFile (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    WavContents contents;
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = (int) reader->bitsPerSample;
    contents.isFloatingPoint = reader->usesFloatingPointData;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true))
        return {};

    return contents;
}

/** A fresh directory for one test, removed afterwards with everything in it. mkdtemp picks its
    name and creates it in one step, so test processes running side by side never share one. */
class ScratchDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        directory = testsupport::makeScratchFolder ("render-test");
        ASSERT_NE (directory, juce::File()) << "cannot create a scratch directory: " << std::strerror (errno);
    }

    void TearDown() override
    {
        if (directory != juce::File())
            directory.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    /** Every file in the directory, hidden ones included, sorted by name. */
    juce::StringArray listFiles() const
    {
        juce::StringArray names;

        for (const auto& child :
             directory.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (child.getFileName());

        names.sort (false);
        return names;
    }

    juce::File directory;
};
} // namespace rendertest
