#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{

/** Everything the command line of the renderer can ask for. */
struct RenderOptions
{
    struct ParameterSetting
    {
        juce::String parameterId;
        juce::String value;
    };

    juce::File midiFile;
    juce::File outputFile;
    juce::File stateFile;

    /** A Scala scale and a keyboard mapping to tune the keys by, applied after the sound or state. */
    juce::File scaleFile;
    juce::File mappingFile;

    /** The factory sound to start from, as the number of its program, or the musician's own
        sound, by its name. */
    std::optional<int> soundProgram;
    juce::String ownSound;

    /** Plays the file as MPE even without a configuration message: every channel but 1 is a
        member channel of the lower zone. */
    bool forceMpe = false;

    double sampleRate = 48000.0;
    int blockSize = 512;
    int bitDepth = 24;

    /** A fixed tail after the last event; without one the render runs until the sound has died away. */
    std::optional<double> tailSeconds;

    /** The longest render, tail included: a file whose notes lie further away is refused before
        anything is written. */
    static constexpr double defaultMaxLengthSeconds = 3600.0;
    static constexpr double largestMaxLengthSeconds = 24.0 * 3600.0;
    double maxLengthSeconds = defaultMaxLengthSeconds;

    std::vector<ParameterSetting> settings;

    bool showHelp = false;
    bool listParameters = false;
    bool listSounds = false;

    bool wantsRender() const noexcept { return midiFile != juce::File() || outputFile != juce::File(); }

    /** Reads the arguments (without the program name). Relative paths are taken from the
        current working directory. */
    static juce::Result parse (const juce::StringArray& arguments, RenderOptions& result);

    static juce::String getUsage (const juce::String& programName);
};
} // namespace render
