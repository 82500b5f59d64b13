#pragma once

#include "engine/Voice.h"
#include "tuning/Tuning.h"

#include <cstdint>

namespace schluerf
{

/** The running state of a group of burp voices, one voice per lane, kept as arrays so that the
    voices step together, sample by sample, in the lanes of SIMD registers.

    Each lane sounds exactly as the scalar Voice would: the lane keeps a Voice of its own for the
    note's inputs and its control update, so every decision and random draw takes the same path;
    only the per-sample signal path and the filter tuning run lane-parallel. The instruction set
    (4, 8 or 16 lanes) is chosen when the program runs, from what the processor offers.

    The bank never allocates: everything lives in this object. */
class VoiceBank
{
public:
    /** The most voices a bank holds. */
    static constexpr int capacity = 32;

    /** At most this many samples go through the lanes at once; longer renders are cut up. */
    static constexpr int maxChunk = 64;

    /** With `scalarReference`, every lane is rendered by its scalar Voice, one after another:
        the sound's reference, and the old path for measurements. */
    explicit VoiceBank (bool scalarReference = false) noexcept;

    /** Starts a note on a lane; whatever played there stops. */
    void start (int lane, const NoteStart& noteStart, const SoundSettings& settings) noexcept;

    /** The key of the lane's note went up (a one-shot burp ignores it). */
    void release (int lane) noexcept;

    /** Stops the lane at once. */
    void kill (int lane) noexcept;

    /** The lane's pitch bend in semitones, and its own pressure and timbre (see Voice). */
    void setPitchBend (int lane, float semitones) noexcept;
    void setExpression (int lane, float pressure, float timbre) noexcept;

    /** New knob settings and modulation wheel for every lane, or for one. The bank keeps those
        for every lane for the notes that start next. */
    void updateSettings (const SoundSettings& settings, float modWheel) noexcept;
    void updateSettings (int lane, const SoundSettings& settings, float modWheel) noexcept;

    /** The settings and modulation wheel last given to every lane. */
    const SoundSettings& getSettings() const noexcept { return settings; }
    float getModWheel() const noexcept { return modWheel; }

    /** Where the keys of the notes that start next are tuned; sounding notes keep their pitch. */
    void setTuning (const Tuning& newTuning) noexcept { tuning = newTuning; }
    const Tuning& getTuning() const noexcept { return tuning; }
    Tuning& getTuning() noexcept { return tuning; }

    /** The sample rate the next notes start with. */
    void setSampleRate (float sampleRate) noexcept;

    bool isActive (int lane) const noexcept { return (activeLanes >> lane & 1u) != 0; }
    std::uint32_t getActiveLanes() const noexcept { return activeLanes; }

    /** The lane's voice: its note inputs, settings and control values are current; its signal
        state is that of the lanes, not of this object, unless the bank is the scalar reference. */
    const Voice& laneVoice (int lane) const noexcept { return voices[lane]; }

    /** Renders `numSamples` samples of every active lane (at most maxChunk) into `laneOutput`, laid
        out sample by sample: sample i of lane k at laneOutput[i * capacity + k]. Inactive lanes
        give exactly 0. Returns the lanes that ended during these samples. */
    std::uint32_t render (float* laneOutput, int numSamples) noexcept;

    /** For a lane that ended in the last render: the index of its last sample there. */
    int endSampleOf (int lane) const noexcept { return endSample[lane]; }

    /** How many lanes the instruction set in use steps at once. */
    static int lanesPerStep() noexcept;

    /** The name of the instruction set in use, e.g. "AVX2". */
    static const char* instructionSet() noexcept;

    /** The lane-parallel state; plain arrays indexed by lane. */
    struct Lanes
    {
        static constexpr int numFilters = 7;
        static constexpr int numBubbles = 4;

        // The control update's values and the sample loop's one-float values, a row of lanes each.
        alignas (64) float control[controlRow::count][capacity];
        alignas (64) float signal[signalRow::count][capacity];

        alignas (64) std::uint32_t rng[capacity];
        alignas (64) std::int32_t controlCountdown[capacity];
        alignas (64) std::int32_t gurgleCountdown[capacity];
        alignas (64) float active[capacity]; // 1 or 0
        alignas (64) float releasing[capacity];
        alignas (64) float oddCycle[capacity];
        alignas (64) float sampleRate[capacity];

        // Filters in the order throat, formant 1..3, aspiration, burst, hiss.
        alignas (64) float s1[numFilters][capacity];
        alignas (64) float s2[numFilters][capacity];
        alignas (64) float a1[numFilters][capacity];
        alignas (64) float a2[numFilters][capacity];
        alignas (64) float a3[numFilters][capacity];

        alignas (64) float bubblePhase[numBubbles][capacity];
        alignas (64) float bubbleIncrement[numBubbles][capacity];
        alignas (64) float bubbleAmplitude[numBubbles][capacity];
        alignas (64) float bubbleDecay[numBubbles][capacity];
        alignas (64) float bubbleGlide[numBubbles][capacity];

        // The cutoffs the fixed filters were last tuned to, so they are tuned again only on a change.
        alignas (64) float tunedCutoff[numFilters][capacity];
    };

private:
    // The lane-parallel step, compiled once for each instruction set, works on the lanes directly.
    friend struct VoiceBankStep;

    /** Runs the lane's control update through its voice and copies the results into the lanes;
        tunes the filters that move only with the type or the rate when they moved. The throat
        and formant filters are left for the caller to tune, from the cutoffs in the lane's voice. */
    void controlStep (int lane) noexcept;

    /** Starts a bubble on a lane through its voice's own code. */
    void bubbleBirth (int lane) noexcept;

    void loadLane (int lane) noexcept;
    void copyControlValues (int lane, const ControlValues& values, bool releasing) noexcept;
    void storeBubbles (int lane, const Bubble* bubbles) noexcept;
    std::uint32_t renderScalar (float* laneOutput, int numSamples) noexcept;

    Lanes state{};
    Voice voices[capacity];
    int endSample[capacity] = {};
    std::uint32_t activeLanes = 0;
    bool scalar = false;
    float sampleRate = 44100.0f;
    SoundSettings settings;
    float modWheel = 0.0f;
    Tuning tuning;
};

} // namespace schluerf
