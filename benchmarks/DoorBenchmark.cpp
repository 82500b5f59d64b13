// The time each door from outside takes with the worst input at a quarter, half and the whole of
// its limit: it grows in proportion (linear), never with the square of the input.
//   build/benchmarks/door_benchmark
#include "common/XmlReader.h"
#include "editor/SoundSelector.h"
#include "processor/MidiAppender.h"
#include "processor/OwnSounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"
#include "tools/render/MidiFileReader.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
// Reserves the full length first, so that the large inputs are built without repeated
// reallocation.
std::string repeated (std::string_view part, std::size_t times)
{
    std::string out;
    out.reserve (part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += part;
    return out;
}

/** A state whose family fills the given share (in quarters) of the state's size limit. */
juce::MemoryBlock stateOf (const std::string& children)
{
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>" + children + "</SCHLUERFORGEL>";
    return processor::StateBlock::withText (juce::MemoryBlock (text.data(), text.size()));
}

// Bytes available to the repeated part when the argument is 1 to 4 quarters of the limit. The 256
// bytes held back leave room for the fixed text around it: the XML declaration and the root's two
// tags take 70 bytes, so even the fourth quarter stays below the limit.
std::size_t share (const benchmark::State& state, std::size_t limit)
{
    return limit / 4 * static_cast<std::size_t> (state.range (0)) - 256;
}

void readState (benchmark::State& state, const juce::MemoryBlock& block)
{
    for (auto _ : state)
    {
        auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
        benchmark::DoNotOptimize (reading.state);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * block.getSize()));
}

void stateReferences (benchmark::State& state)
{
    const auto n = share (state, processor::StateBlock::maxTextBytes) / 5;
    readState (state, stateOf ("<PARAM id=\"fizz\" note=\"" + repeated ("&#10;", n) + "\"/>"));
}

void stateComments (benchmark::State& state)
{
    const auto n = share (state, processor::StateBlock::maxTextBytes) / 10;
    readState (state, stateOf (repeated ("<!-- x -->", n)));
}

void stateUnclosedNesting (benchmark::State& state)
{
    const auto n = share (state, processor::StateBlock::maxTextBytes) / 3;
    readState (state, stateOf (repeated ("<X>", n)));
}

void stateSiblingsIntoTheProcessor (benchmark::State& state)
{
    // The elements' limit in quarters, each a parameter the processor reads.
    const auto n = processor::StateBlock::maxElements / 4 * static_cast<std::size_t> (state.range (0)) - 16;
    const auto block = stateOf (repeated ("<PARAM id=\"fizz\" value=\"0.25\" a=\"1\" b=\"2\"/>", n));
    processor::SchluerforgelProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

void tuningComments (benchmark::State& state)
{
    // Each comment line is 16 bytes, hence the division. Its byte 0xfc is ü in Latin-1 but not
    // valid UTF-8, so asUtf8, which is timed too, meets one on every line. A minimal scale ends
    // the text: a description, a count of 1 and the octave 2/1.
    const auto text =
        repeated ("! f\xfcr die Orgel\n", share (state, schluerf::TuningText::maxTextBytes) / 16) + "Skala\n1\n2/1\n";
    for (auto _ : state)
    {
        auto scale = schluerf::parseScalaScale (schluerf::asUtf8 (text));
        benchmark::DoNotOptimize (scale);
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
}

// Wraps the events in a format 0 file with one track and 480 ticks per quarter note. The track's
// length is taken from the events, so they may be of any size that fits 32 bits.
std::string midiFileOf (const std::string& events)
{
    // Writes the lowest n bytes, highest first: 480 is 0x01e0, so with n = 2 it gives 01 e0.
    auto bigEndian = [] (std::uint32_t v, int n)
    {
        std::string out;
        for (int i = n - 1; i >= 0; --i)
            out += static_cast<char> ((v >> (8 * i)) & 0xff);
        return out;
    };
    return "MThd" + bigEndian (6, 4) + bigEndian (0, 2) + bigEndian (1, 2) + bigEndian (480, 2) + "MTrk" +
           bigEndian (static_cast<std::uint32_t> (events.size()), 4) + events;
}

void midiFileOneInstant (benchmark::State& state)
{
    const auto file =
        midiFileOf (repeated (std::string ("\x00\x90\x3c\x64", 4),
                              render::MidiFileReader::maxEvents / 4 * static_cast<std::size_t> (state.range (0)) - 1));
    for (auto _ : state)
    {
        auto reading = render::MidiFileReader::read (file.data(), file.size());
        benchmark::DoNotOptimize (reading.events);
    }
    state.SetItemsProcessed (
        static_cast<std::int64_t> (state.iterations() * (render::MidiFileReader::maxEvents / 4 * state.range (0))));
}

void midiFileTempoEveryTick (benchmark::State& state)
{
    const auto file =
        midiFileOf (repeated (std::string ("\x01\xff\x51\x03\x07\xa1\x20\x00\x90\x3c\x64", 11),
                              render::MidiFileReader::maxEvents / 8 * static_cast<std::size_t> (state.range (0)) - 1));
    for (auto _ : state)
    {
        auto reading = render::MidiFileReader::read (file.data(), file.size());
        benchmark::DoNotOptimize (reading.events);
    }
}

/** A host's block with a given number of events at one instant, into the processor. */
void hostBlockDense (benchmark::State& state)
{
    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        state.PauseTiming();
        midi.clear();
        processor::MidiAppender appender (midi);
        const juce::uint8 pressure[] = { 0xd0, 64 };
        for (int i = 0; i < 8192 / 4 * state.range (0); ++i)
            appender.add (pressure, 2, 100);
        state.ResumeTiming();
        processor.processBlock (buffer, midi);
    }
}

//==============================================================================
// Names from outside. Every distinct name the framework is given goes into one sorted table for
// the whole process, each new one inserted by moving those after it; names in descending order
// go to the front every time. "pooled" builds each name as the framework's, as the reader of
// states did before; "now" is the reader of states as it is. The framework's table is emptied
// between iterations, outside the time measured, so every iteration meets new names.

/** Elements and attributes with names all different (a shared prefix of 50 bytes), as many as the
    limits and the budget allow, in ascending or descending order. */
std::string distinctNames (std::size_t budget, bool descending, std::size_t firstNumber = 0)
{
    const std::string prefix (50, 'n');
    const auto count = processor::StateBlock::maxElements * (processor::StateBlock::maxAttributes + 1);
    std::size_t step = 0;
    const auto next = [&]
    {
        const auto number = firstNumber + (descending ? count - step : step);
        ++step;
        auto digits = std::to_string (number);
        return prefix + std::string (8 - digits.size(), '0') + digits;
    };

    std::string children;
    for (std::size_t element = 1; element < processor::StateBlock::maxElements; ++element)
    {
        std::string child = "<" + next();
        for (std::size_t attribute = 0; attribute < processor::StateBlock::maxAttributes; ++attribute)
            child += " " + next() + "=\"\"";
        child += "/>";
        if (children.size() + child.size() + 256 > budget)
            break;
        children += child;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>" + children + "</SCHLUERFORGEL>";
}

/** The reader as it was: every name of the text made one of the framework's, kept while the
    tree lives. */
class PoolingEveryName final : public schluerf::XmlHandler
{
public:
    void startElement (std::string_view name) override { keep (name); }
    void attribute (std::string_view name, std::string&&) override { keep (name); }
    void endElement() override {}
    void text (std::string&&) override {}

    std::vector<juce::Identifier> names;

private:
    void keep (std::string_view name)
    {
        names.emplace_back (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
    }
};

void emptyTheFrameworksNames (benchmark::State& state, std::vector<juce::Identifier>& names)
{
    state.PauseTiming();
    names.clear();
    juce::StringPool::getGlobalPool().garbageCollect();
    state.ResumeTiming();
}

/** range(0): 0 ascending, 1 descending; range(1): 0 pooled, 1 now. At the state's size limit. */
void stateNameOrder (benchmark::State& state)
{
    const auto text = distinctNames (processor::StateBlock::maxTextBytes, state.range (0) == 1);
    const auto block = processor::StateBlock::withText (juce::MemoryBlock (text.data(), text.size()));
    schluerf::XmlLimits limits;
    std::vector<juce::Identifier> kept;
    for (auto _ : state)
    {
        if (state.range (1) == 0)
        {
            PoolingEveryName pooling;
            schluerf::readXml (text, limits, pooling);
            kept = std::move (pooling.names);
        }
        else
        {
            auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
            benchmark::DoNotOptimize (reading.state);
        }
        emptyTheFrameworksNames (state, kept);
    }
    state.SetLabel (std::string (state.range (0) == 1 ? "descending" : "ascending") +
                    (state.range (1) == 0 ? ", pooled" : ", now"));
}

/** A folder of own sounds made for one benchmark, gone with it. */
struct SoundsFolder
{
    SoundsFolder()
    {
        char pattern[] = "/tmp/schluerforgel-door-XXXXXX";
        if (::mkdtemp (pattern) != nullptr)
            folder = juce::File (pattern);
    }

    ~SoundsFolder() { folder.deleteRecursively(); }

    /** `count` files of distinct worst names, each at the sounds' size limit and with names of
        its own. */
    void addDistinct (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto text = distinctNames (static_cast<std::size_t> (processor::OwnSounds::maxFileBytes), true,
                                             static_cast<std::size_t> (i) * 1000000);
            folder.getChildFile ("Klang " + juce::String (i) + ".state").replaceWithData (text.data(), text.size());
        }
    }

    /** `count` names for one such file (hard links: the same bytes, read anew by each name). */
    void addLinks (int count)
    {
        addDistinct (1);
        const auto original = folder.getChildFile ("Klang 0.state").getFullPathName();
        for (int i = 1; i < count; ++i)
            ::link (original.toRawUTF8(),
                    folder.getChildFile ("Klang " + juce::String (i) + ".state").getFullPathName().toRawUTF8());
    }

    juce::File folder;
};

/** range(0) files of 1 MiB, each with names of its own; range(1): 0 pooled, 1 now. */
void soundsFolderDistinctNames (benchmark::State& state)
{
    SoundsFolder sounds;
    sounds.addDistinct (static_cast<int> (state.range (0)));
    std::vector<juce::Identifier> kept;
    for (auto _ : state)
    {
        if (state.range (1) == 0)
        {
            schluerf::XmlLimits limits;
            for (const auto& entry : juce::RangedDirectoryIterator (sounds.folder, false, "*.state"))
            {
                juce::MemoryBlock bytes;
                entry.getFile().loadFileAsData (bytes);
                PoolingEveryName pooling;
                schluerf::readXml (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                                   limits, pooling);
                for (auto& name : pooling.names)
                    kept.push_back (std::move (name));
            }
        }
        else
        {
            const processor::OwnSounds ownSounds ("SCHLUERFORGEL", sounds.folder);
            auto entries = ownSounds.list();
            benchmark::DoNotOptimize (entries);
        }
        emptyTheFrameworksNames (state, kept);
    }
    state.SetLabel (state.range (1) == 0 ? "pooled" : "now");
}

/** The whole folder read and checked, as the renderer lists it and the menu's thread looks at
    it: a quarter, half and the whole of the files listed, each at the size limit. */
void soundsFolderListing (benchmark::State& state)
{
    SoundsFolder sounds;
    sounds.addLinks (
        static_cast<int> (processor::OwnSounds::maxListed / 4 * static_cast<std::size_t> (state.range (0))));
    for (auto _ : state)
    {
        const processor::OwnSounds ownSounds ("SCHLUERFORGEL", sounds.folder);
        auto entries = ownSounds.list();
        benchmark::DoNotOptimize (entries);
    }
}

/** The sound menu made as it opens, with range(0) files of 1 MiB in the folder, none looked at
    before. */
void soundMenuOpening (benchmark::State& state)
{
    SoundsFolder sounds;
    sounds.addLinks (static_cast<int> (state.range (0)));
    ::setenv ("XDG_DATA_HOME", sounds.folder.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    const auto soundsHome = sounds.folder.getParentDirectory().getChildFile ("schluerforgel");
    soundsHome.createDirectory();
    ::symlink (sounds.folder.getFullPathName().toRawUTF8(),
               soundsHome.getChildFile ("sounds").getFullPathName().toRawUTF8());

    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<processor::SchluerforgelProcessor>();
        editor::MpeMenu mpeMenu (processor->getMpeSettings());
        auto selector = std::make_unique<editor::SoundSelector> (processor->getSoundLibrary(), mpeMenu);
        state.ResumeTiming();

        auto menu = selector->createMenu();
        benchmark::DoNotOptimize (menu);

        state.PauseTiming();
        selector.reset();
        processor.reset();
        state.ResumeTiming();
    }
    soundsHome.deleteRecursively();
    ::unsetenv ("XDG_DATA_HOME");
}
} // namespace

BENCHMARK (stateReferences)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateComments)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateUnclosedNesting)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateSiblingsIntoTheProcessor)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (tuningComments)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (midiFileOneInstant)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (midiFileTempoEveryTick)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (hostBlockDense)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (stateNameOrder)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2)
    ->UseRealTime();
BENCHMARK (soundsFolderDistinctNames)
    ->ArgsProduct ({ { 1, 2, 4, 8, 16 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
BENCHMARK (soundsFolderListing)->DenseRange (1, 4)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (soundMenuOpening)->Arg (10000)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
