#pragma once

// The two ways of playing a MIDI file that the equivalence tests compare: the plug-in's processor
// driven by the offline renderer, and the framework-free instrument driven the same way.

#include "processor/SchluerforgelProcessor.h"
#include "synth/Instrument.h"
#include "synth/ParameterRow.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <string>
#include <vector>

namespace synthtest
{
struct StereoRender
{
    std::vector<float> left, right;
    int mostVoices = 0; // the most voices that played at the end of a block (the framework-free path's)

    std::size_t size() const { return left.size(); }
};

/** The largest difference of two renders on any sample of either channel (infinite when their
    lengths differ), and where it is. */
struct Difference
{
    double largest = 0.0;
    std::size_t atSample = 0;
    bool sameLength = true;
};

Difference compare (const StereoRender& a, const StereoRender& b);

/** The framework-free instrument's parameters as choosing a program leaves the plug-in's: a
    fresh instrument stays as it is on program 0 (already chosen), any other sets every value. */
schluerf::ParameterRow rowOfProgram (int program);

/** The index of a parameter in the table, by its ID. */
int indexOf (const char* id);

/** Sets one of the processor's parameters to a plain value, as a host does. */
void setProcessorParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue);

/** Plays a MIDI file through the processor with the offline renderer (its automatic tail), at a
    sample rate in blocks of `blockSize`. `setUp` chooses the sound beforehand. */
StereoRender renderWithProcessor (const juce::File& midiFile, double sampleRate, int blockSize,
                                  const std::function<void (processor::SchluerforgelProcessor&)>& setUp);

/** The same with the framework-free instrument: the renderer's schedule, block length and rule
    for the end of the tail. */
StereoRender renderWithInstrument (const juce::File& midiFile, double sampleRate, int blockSize,
                                   const schluerf::ParameterRow& row);

/** A knob turned while the file plays: before block `block`, parameter `id` goes to `value`. */
struct KnobChange
{
    int block;
    const char* id;
    float value;
};

/** Both paths, block by block at 48 kHz, with knob changes between blocks, for `numBlocks` blocks. */
StereoRender renderWithProcessor (const juce::File& midiFile, int blockSize, int numBlocks,
                                  const std::vector<KnobChange>& changes);
StereoRender renderWithInstrument (const juce::File& midiFile, int blockSize, int numBlocks,
                                   const std::vector<KnobChange>& changes);
} // namespace synthtest
