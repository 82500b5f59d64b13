#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

namespace recordingfile
{
/** A recording read back from a sound file, its channels mixed down to one. */
struct Recording
{
    std::vector<float> mono;
    double sampleRate = 0.0;
    int numChannels = 0;
    float peak = 0.0f; // of the loudest channel
};

/** All channels of a sound file, mixed down to one; nothing when it cannot be read. */
inline std::optional<Recording> read (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return std::nullopt;

    const auto length = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), length);

    if (! reader->read (&buffer, 0, length, 0, true, true))
        return std::nullopt;

    Recording recording;
    recording.sampleRate = reader->sampleRate;
    recording.numChannels = buffer.getNumChannels();
    recording.mono.assign (static_cast<std::size_t> (length), 0.0f);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        recording.peak = std::max (recording.peak, buffer.getMagnitude (channel, 0, length));

        for (int i = 0; i < length; ++i)
            recording.mono[static_cast<std::size_t> (i)] += buffer.getSample (channel, i);
    }

    return recording;
}
} // namespace recordingfile
