/*
 * Turns a MIDI file into stereo float samples by way of the processor or of the framework-free
 * instrument, and measures how far two such renders lie apart. Each render loads the file into a
 * schedule at its sample rate and then takes the events out block by block, so both sides see the
 * same events at the same offsets. One pair of functions runs until the tail has died away, the
 * other for a fixed number of blocks with parameter changes before chosen blocks. A render starts
 * from a newly made processor or instrument, so nothing carries over from one to the next.
 */
#include "tests/synth/RenderPaths.h"

#include <cmath>

namespace synthtest
{
namespace
{
    constexpr double knobTestRate = 48000.0;

    /** Keeps what the renderer writes, as floats. */
    class MemoryWriter final : public juce::AudioFormatWriter
    {
    public:
        // The base class gets no stream, since the samples go straight into the caller's
        // StereoRender. That object is held by reference and has to outlive the writer.
        MemoryWriter (StereoRender& target, double rate)
            : juce::AudioFormatWriter (nullptr, "memory", rate, 2, 32)
            , render (target)
        {
            // Tells the base class that the int pointers given to write() carry float bits.
            // Without it JUCE converts float blocks to integers first, and the casts in write()
            // would read those integers as floats.
            usesFloatingPointData = true;
        }

        bool write (const int** samples, int numSamples) override
        {
            const auto* left = reinterpret_cast<const float*> (samples[0]);
            // A missing second channel is filled from the left one, so both vectors stay the same
            // length, which size() and compare() rely on.
            const auto* right = samples[1] != nullptr ? reinterpret_cast<const float*> (samples[1]) : left;
            render.left.insert (render.left.end(), left, left + numSamples);
            render.right.insert (render.right.end(), right, right + numSamples);
            return true;
        }

    private:
        StereoRender& render;
    };

    render::MidiSchedule loadSchedule (const juce::File& midiFile, double sampleRate)
    {
        render::MidiSchedule schedule;
        const auto loaded = schedule.load (midiFile, sampleRate);
        // The check exists in debug builds; ignoreUnused keeps builds without it from warning
        // about the variable.
        jassert (loaded.wasOk());
        juce::ignoreUnused (loaded);
        return schedule;
    }

    /** Hands the block's events of the schedule to the instrument. */
    void queueBlock (const render::MidiSchedule& schedule, juce::int64 blockStart, int numSamples,
                     schluerf::Instrument& instrument)
    {
        // The buffer is new for each block, and its positions are passed on as offsets from the
        // block's start. The caller must therefore queue a block's events just before it processes
        // that block.
        juce::MidiBuffer midi;
        schedule.addEventsForBlock (blockStart, numSamples, midi);
        for (const auto metadata : midi)
            instrument.addEvent (metadata.samplePosition, metadata.data, metadata.numBytes);
    }

    int indexOfId (juce::AudioProcessor& processor, const juce::String& id)
    {
        const auto& parameters = processor.getParameters();
        // Parameters that carry no ID fail the cast and are passed over. The result is a place in
        // the processor's own list, which need not be the place in ParameterRow's table that
        // indexOf() gives.
        for (int i = 0; i < parameters.size(); ++i)
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]))
                if (withId->paramID == id)
                    return i;
        return -1;
    }
} // namespace

Difference compare (const StereoRender& a, const StereoRender& b)
{
    Difference difference;
    if (a.size() != b.size())
    {
        difference.sameLength = false;
        // Infinity exceeds whatever tolerance a test sets, so a length mismatch cannot pass as a
        // small difference. atSample stays 0 here, as no sample was compared.
        difference.largest = std::numeric_limits<double>::infinity();
        return difference;
    }

    for (std::size_t i = 0; i < a.size(); ++i)
    {
        // The subtraction is done in double, so it adds no float rounding of its own. An equal
        // difference later on does not replace the first: 0.1, 0.3, 0.3 gives 0.3 at sample 1.
        const double d =
            std::max (std::abs ((double) a.left[i] - b.left[i]), std::abs ((double) a.right[i] - b.right[i]));
        if (! (d <= difference.largest)) // NaN counts as the worst
        {
            difference.largest = std::isnan (d) ? std::numeric_limits<double>::infinity() : d;
            difference.atSample = i;
        }
    }
    return difference;
}

schluerf::ParameterRow rowOfProgram (int program)
{
    schluerf::ParameterRow row;
    if (program != 0)
        for (int i = 0; i < schluerf::ParameterRow::count(); ++i)
            row.set (i, schluerf::ParameterRow::programValue (program, i));
    return row;
}

int indexOf (const char* id)
{
    // Wrapping the table's ID in a juce::String makes this a comparison of text; two const char
    // pointers would be compared by address.
    for (int i = 0; i < schluerf::ParameterRow::count(); ++i)
        if (juce::String (schluerf::ParameterRow::id (i)) == id)
            return i;
    return -1;
}

void setProcessorParameter (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
{
    const int index = indexOfId (processor, id);
    jassert (index >= 0);
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    // Hosts speak to parameters in the range 0 to 1, so the plain value is first converted by the
    // parameter's own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

StereoRender renderWithProcessor (const juce::File& midiFile, double sampleRate, int blockSize,
                                  const std::function<void (processor::SchluerforgelProcessor&)>& setUp)
{
    processor::SchluerforgelProcessor processor;
    // The sound is chosen before the renderer is made, so the first block already plays with it.
    setUp (processor);
    const auto schedule = loadSchedule (midiFile, sampleRate);

    render::Renderer::Settings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = blockSize;
    render::Renderer renderer (processor, schedule, settings);

    StereoRender render;
    MemoryWriter writer (render, sampleRate);
    render::TerminalProgress progress (false);
    const auto result = renderer.render (writer, progress);
    jassert (result.wasOk());
    juce::ignoreUnused (result);
    return render;
}

StereoRender renderWithInstrument (const juce::File& midiFile, double sampleRate, int blockSize,
                                   const schluerf::ParameterRow& row)
{
    const auto schedule = loadSchedule (midiFile, sampleRate);
    schluerf::Instrument instrument;
    instrument.setSettings (row.settings());
    instrument.prepare (sampleRate);

    // The renderer's rule: at most its longest automatic tail after the last event, and ended as
    // soon as every voice is free and a block stays below its silence level.
    const auto lastEvent = schedule.getLastEventSample();
    const auto endSample = lastEvent + std::llround (render::Renderer::maxAutomaticTailSeconds * sampleRate);
    // With JUCE's default floor of -100 dB, a silence level at or below that would become a gain
    // of exactly 0, and no peak is smaller than 0. The floor of -1000 dB keeps the threshold above
    // zero, so the early end can still happen.
    const float silence = juce::Decibels::decibelsToGain ((float) render::Renderer::silenceDecibels, -1000.0f);

    StereoRender render;
    std::vector<float> left ((std::size_t) blockSize), right ((std::size_t) blockSize);
    juce::int64 rendered = 0;
    while (rendered < endSample)
    {
        // The last block may be shorter: with 1000 samples to render in blocks of 512, the second
        // has 488. Only that many samples are then copied from the buffers.
        const int numSamples = (int) std::min ((juce::int64) blockSize, endSample - rendered);
        queueBlock (schedule, rendered, numSamples, instrument);
        instrument.process (left.data(), right.data(), numSamples);

        render.left.insert (render.left.end(), left.begin(), left.begin() + numSamples);
        render.right.insert (render.right.end(), right.begin(), right.begin() + numSamples);

        render.mostVoices = std::max (render.mostVoices, instrument.getNumActiveVoices());
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
            peak = std::max ({ peak, std::abs (left[(std::size_t) i]), std::abs (right[(std::size_t) i]) });
        rendered += numSamples;

        // rendered has already moved past this block. An event at sample 512 belongs to the second
        // block of 512, and after the first one 512 > 512 is false, so the loop goes on and plays
        // it. The quiet block that ends the loop remains part of the render.
        if (rendered > lastEvent && instrument.getNumActiveVoices() == 0 && peak < silence)
            break;
    }
    return render;
}

StereoRender renderWithProcessor (const juce::File& midiFile, int blockSize, int numBlocks,
                                  const std::vector<KnobChange>& changes)
{
    processor::SchluerforgelProcessor processor;
    const auto schedule = loadSchedule (midiFile, knobTestRate);
    processor.setNonRealtime (true);
    // prepareToPlay does not store the rate and block size in the JUCE base class, so they are set
    // first, as a host does.
    processor.setRateAndBufferSizeDetails (knobTestRate, blockSize);
    processor.prepareToPlay (knobTestRate, blockSize);

    StereoRender render;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        // Changes are applied in list order before the block is processed, so of two for the same
        // parameter and block the later one holds.
        for (const auto& change : changes)
            if (change.block == block)
                setProcessorParameter (processor, change.id, change.value);

        midi.clear();
        // The cast comes before the multiplication, so the position is computed in 64 bits.
        schedule.addEventsForBlock ((juce::int64) block * blockSize, blockSize, midi);
        processor.processBlock (buffer, midi);
        render.left.insert (render.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        render.right.insert (render.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + blockSize);
    }
    processor.releaseResources();
    return render;
}

StereoRender renderWithInstrument (const juce::File& midiFile, int blockSize, int numBlocks,
                                   const std::vector<KnobChange>& changes)
{
    const auto schedule = loadSchedule (midiFile, knobTestRate);
    schluerf::ParameterRow row;
    schluerf::Instrument instrument;
    instrument.setSettings (row.settings());
    instrument.prepare (knobTestRate);

    StereoRender render;
    std::vector<float> left ((std::size_t) blockSize), right ((std::size_t) blockSize);
    for (int block = 0; block < numBlocks; ++block)
    {
        for (const auto& change : changes)
            if (change.block == block)
                row.set (indexOf (change.id), change.value);
        // Settings are handed over before the block's events are queued, in the same order as on
        // the processor's side. Blocks without a change pass the same values again.
        instrument.setSettings (row.settings());

        queueBlock (schedule, (juce::int64) block * blockSize, blockSize, instrument);
        instrument.process (left.data(), right.data(), blockSize);
        render.left.insert (render.left.end(), left.begin(), left.end());
        render.right.insert (render.right.end(), right.begin(), right.end());
    }
    return render;
}
} // namespace synthtest
