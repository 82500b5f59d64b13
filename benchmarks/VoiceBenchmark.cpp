// What one burp voice costs per sample, per type and with every path running, and what 32
// voices cost when rendered one after another over the same block, as the synthesiser does.
//
// The voices sound in endless held mode and are rendered past their onset first, so the
// figures are those of the steady state (the onset's fading exponentials have reached 0).

#include <benchmark/benchmark.h>

#include "engine/Voice.h"
#include "engine/VoiceBank.h"

#include <array>
#include <cstdint>
#include <vector>

namespace
{

constexpr float kSampleRate = 48000.0f;
constexpr int kBlockSize = 512;
constexpr double kPreRollSeconds = 12.0;

schluerf::SoundSettings steadySettings (schluerf::Type type, bool everyPath)
{
    schluerf::SoundSettings settings;
    settings.type = type;
    settings.oneShot = false;
    settings.length = schluerf::kEndlessLength; // sounds until released, which never happens here
    if (everyPath)
    {
        settings.fizz = 1.0f;
        settings.roughness = 1.0f;
    }
    return settings;
}

void startSteadyVoice (schluerf::Voice& voice, int note, schluerf::Type type, bool everyPath, std::uint32_t counter)
{
    schluerf::NoteStart start;
    start.note = note;
    start.sampleRate = kSampleRate;
    start.noteCounter = counter;
    voice.start (start, steadySettings (type, everyPath));

    for (int i = 0; i < static_cast<int> (kPreRollSeconds * kSampleRate); ++i)
        voice.nextSample();
}

void setPerSampleCounters (benchmark::State& state, int voiceSamplesPerIteration)
{
    const auto voiceSamples = static_cast<std::int64_t> (state.iterations()) * voiceSamplesPerIteration;
    state.SetItemsProcessed (voiceSamples);

    // Time per voice-sample, shown with its unit (e.g. "25.1ns").
    state.counters["per_voice_sample"] = benchmark::Counter (static_cast<double> (voiceSamples),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** One voice; arguments: type (0..3), every path (0: defaults, 1: fizz and roughness at 1). */
void oneVoice (benchmark::State& state)
{
    const auto type = static_cast<schluerf::Type> (state.range (0));
    const bool everyPath = state.range (1) != 0;

    schluerf::Voice voice;
    startSteadyVoice (voice, 57, type, everyPath, 0);

    std::array<float, kBlockSize> block{};
    for (auto _ : state)
    {
        for (auto& sample : block)
            sample = voice.nextSample();
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }

    if (! voice.state().active)
        state.SkipWithError ("the voice ended");

    setPerSampleCounters (state, kBlockSize);
}

/** 32 voices across the keyboard and all types, each adding its block into the same buffer. */
void thirtyTwoVoices (benchmark::State& state)
{
    const bool everyPath = state.range (0) != 0;

    std::vector<schluerf::Voice> voices (32);
    for (int i = 0; i < 32; ++i)
        startSteadyVoice (voices[static_cast<std::size_t> (i)], 28 + 2 * i, static_cast<schluerf::Type> (i % 4),
                          everyPath, static_cast<std::uint32_t> (i));

    std::array<float, kBlockSize> block{};
    for (auto _ : state)
    {
        block.fill (0.0f);
        for (auto& voice : voices)
            for (auto& sample : block)
                sample += voice.nextSample();
        benchmark::DoNotOptimize (block.data());
        benchmark::ClobberMemory();
    }

    for (const auto& voice : voices)
        if (! voice.state().active)
            state.SkipWithError ("a voice ended");

    setPerSampleCounters (state, 32 * kBlockSize);
}

/** A voice bank with a number of voices, rendered in the lanes or, for comparison in the same run,
    by each lane's scalar voice one after another. Arguments: voices, lanes (0: scalar, 1: lanes). */
void bank (benchmark::State& state)
{
    const auto numVoices = static_cast<int> (state.range (0));
    const bool inLanes = state.range (1) != 0;

    schluerf::VoiceBank voiceBank (! inLanes);
    std::array<float, schluerf::VoiceBank::capacity * schluerf::VoiceBank::maxChunk> laneOutput{};
    const auto settings = steadySettings (schluerf::Type::Bierbass, false);
    for (int i = 0; i < numVoices; ++i)
    {
        auto voiceSettings = settings;
        voiceSettings.type = static_cast<schluerf::Type> (i % 4);
        schluerf::NoteStart start;
        start.note = 28 + 2 * i;
        start.sampleRate = kSampleRate;
        start.noteCounter = static_cast<std::uint32_t> (i);
        voiceBank.start (i, start, voiceSettings);
        voiceBank.render (laneOutput.data(), 1 + i % 16); // every voice on its own control step
    }
    for (int i = 0; i < static_cast<int> (kPreRollSeconds * kSampleRate); i += schluerf::VoiceBank::maxChunk)
        voiceBank.render (laneOutput.data(), schluerf::VoiceBank::maxChunk);

    for (auto _ : state)
    {
        for (int i = 0; i < kBlockSize; i += schluerf::VoiceBank::maxChunk)
            voiceBank.render (laneOutput.data(), schluerf::VoiceBank::maxChunk);
        benchmark::DoNotOptimize (laneOutput.data());
        benchmark::ClobberMemory();
    }

    if (voiceBank.getActiveLanes() != static_cast<std::uint32_t> ((std::uint64_t{ 1 } << numVoices) - 1))
        state.SkipWithError ("a voice ended");

    state.SetLabel (inLanes ? schluerf::VoiceBank::instructionSet() : "scalar");
    setPerSampleCounters (state, numVoices * kBlockSize);
}

} // namespace

BENCHMARK (bank)
    ->ArgNames ({ "voices", "lanes" })
    ->ArgsProduct ({ { 1, 4, 8, 16, 32 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (oneVoice)
    ->ArgNames ({ "type", "everyPath" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (thirtyTwoVoices)->ArgName ("everyPath")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
