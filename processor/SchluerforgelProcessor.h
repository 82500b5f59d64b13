#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "common/LatestValue.h"
#include "engine/VoiceSettings.h"
#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/MpeSettings.h"
#include "processor/OutputStage.h"
#include "processor/Parameters.h"
#include "processor/SoundLibrary.h"
#include "processor/StateCodec.h"
#include "processor/StateFormat.h"
#include "processor/TuningState.h"

#include <array>
#include <atomic>
#include <functional>
#include <limits>

/** The instrument's audio processor: twelve parameters, a 32-voice burp synthesiser and the
    output stage (cellar reverb, smoothed output gain, soft clip), wired to the parts that keep the
    rest: the sounds (SoundLibrary), the tuning (TuningState), the MPE settings (MpeSettings) and
    the saved state they compose (StateCodec). What stays here is the framework's plumbing (buses,
    MIDI, the on-screen keyboard) and what hosts do to the values from their threads: programs set
    off the message thread, values handed back after they were told, restores under blocks. The
    plug-in adds the window. */
class SchluerforgelProcessor
    : public juce::AudioProcessor
    , private juce::AsyncUpdater
    , private juce::AudioProcessorParameter::Listener
    , private SoundLibrary::Instrument
{
public:
    static constexpr int numVoices = 32;

    /** The places where the host's threads, the message thread and the audio thread meet over
        the sound's values. */
    enum class Meeting
    {
        programFromAnotherThread, // a program applied on a thread other than the message thread
        restore,                  // a state's values in place, not yet handed to the next block
        firstBlock,               // a block about to put values back
        announcement              // the message thread between two values it tells the host
    };

    /** Called at each meeting, on the thread that gets there, when set: tests vary the timing of
        the threads with it. Null in the instrument, where it costs one load of a pointer. */
    using MeetingHook = void (*) (Meeting);
    static void setMeetingHook (MeetingHook hook) noexcept { meetingHook.store (hook); }

    /** The root element of the instrument's saved states and sound files. */
    static constexpr const char* stateType = StateFormat::rootTag;

    /** `rendering` chooses how the voices are rendered: in SIMD lanes, or (to compare and measure)
        by the scalar reference voice. */
    explicit SchluerforgelProcessor (BurpSynthesiser::Rendering rendering = BurpSynthesiser::Rendering::lanes);
    ~SchluerforgelProcessor() override;

    const juce::String getName() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    /** The processor alone has no window, so that the renderer and the tests of the sound need
        none: the plug-in hosts load adds it. */
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // The parts, for the window, the tools and the tests.

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
    SoundLibrary& getSoundLibrary() noexcept { return sounds; }
    TuningState& getTuningState() noexcept { return tuning; }
    MpeSettings& getMpeSettings() noexcept { return mpe; }

    /** How the last state handed to setStateInformation() went: one refused leaves the instrument
        as it was and says why, for the window to show and the renderer to stop at. */
    StateCodec::LastReading getLastStateReading() const { return codec.getLastReading(); }

    /** Voices that currently have a note assigned (sounding or fading). */
    int getNumActiveVoices() const;

    /** What the voices were given at the start of the last block; for tests and tools. */
    const schluerf::VoiceSettings& getVoiceSettings() const noexcept { return voiceSettings; }
    const juce::Synthesiser& getSynthesiser() const noexcept { return synth; }

private:
    /** A parameter's value, in its own units. */
    float valueOf (const Parameters::Info& parameter) const noexcept;

    /** Makes the voices' settings and the output stage's from the parameters' values. */
    void updateParameters();

    /** The block's MIDI without its system-exclusive messages, into voiceMidi. */
    void takeVoiceMidi (const juce::MidiBuffer& midiMessages);

    /** Renders the block piece by piece between the MIDI Tuning Standard messages, each on its
        own sample. */
    void renderBetweenTuningMessages (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages);

    /** Tells the host every value again, from the message thread. */
    void handleAsyncUpdate() override;

    /** SoundLibrary::Instrument: a sound chosen or loaded in the window. */
    void changeWholeSound (const std::function<void()>& change) override;
    void programChanged() override;

    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    /** The parts that keep the rest of the instrument's state, each with its piece of the saved
        state, and what composes those pieces. */
    TuningState tuning;
    MpeSettings mpe;
    StateCodec codec{ parameters, { &tuning, &mpe } };
    SoundLibrary sounds{ parameters, codec, *this };

    BurpSynthesiser synth;
    OutputStage outputStage;

    /** The block's MIDI without its system-exclusive messages, for the framework's classes; room
        for this much is made before the audio starts. */
    juce::MidiBuffer voiceMidi;
    juce::MidiBuffer pieceMidi; // the part of voiceMidi rendered at once
    static constexpr int midiBytesPerBlock = 1 << 16;
    schluerf::VoiceSettings voiceSettings;

    /** The parameters' values, in the order of Parameters::all. */
    std::array<std::atomic<float>*, Parameters::all.size()> parameterValues{};
    std::array<juce::RangedAudioParameter*, Parameters::all.size()> parameterObjects{};

    /** A change of the whole sound (a program, an own sound, a restored state), the values told
        again after a program, and a save never overlap: none of them sees half of another. Each
        change of the whole sound is counted; a newer one makes the telling of an older program,
        and the putting back of an older restore, unnecessary. */
    juce::CriticalSection programLock;
    std::atomic<int> soundChanges{ 0 };
    std::atomic<int> programChangeToAnnounce{ 0 };

    /** Values the instrument told the host from a thread the host may not set values from, which
        the host may keep and hand back later (see parameterValueChanged()). Per parameter, as
        fractions of its range: the value that holds (the newest set by anyone but such a hand
        back), the last few values told since the last save or restore and those told before it
        (NaN: free), and whether a told value came back over the one that holds, to be put
        right. */
    struct Watch
    {
        static constexpr std::size_t toldKept = 8;

        std::atomic<float> holding{ std::numeric_limits<float>::quiet_NaN() };
        std::array<std::atomic<float>, toldKept> told{};
        std::array<std::atomic<float>, toldKept> toldBefore{};
        std::atomic<std::size_t> nextTold{ 0 };
        std::atomic<bool> cameBack{ false };
        std::atomic<void*> setSinceRestoreBy{ nullptr }; // the thread that last set it, null: none
        std::atomic<void*> tellingThread{ nullptr };     // the thread telling or putting it back

        Watch();
        void remember (float value) noexcept; // as told
        bool wasTold (float value) const noexcept;
    };
    std::array<Watch, Parameters::all.size()> watches;

    /** Tells the host a parameter's value (as a fraction of its range) from a thread the host may
        not set values from, and watches for it to come back. */
    void tellFromOwnThread (std::size_t index, float value);

    /** Sets a parameter to a value that holds from now on (as a fraction of its range) and tells
        the host, unless a newer one than `holdingBefore` came in the meantime. */
    void putBack (std::size_t index, float value, float holdingBefore);

    /** At a save or restore: forgets the values told before the last one. A host that keeps told
        values hands them back before it saves or restores, but may still be collecting what the
        audio thread told it just then: those are watched until the next save or restore. */
    void ageToldValues() noexcept;

    /** Puts back the value that holds where a told value came back over it. */
    void putBackHoldingValues();

    /** Before a block: puts back told values that came back and a restore's values over what the
        host handed over with it. */
    void putBackBeforeBlock();

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** The audio thread puts values back (told values that came back, a restore's values) only
        while no other thread changes the whole sound or saves it: each side announces itself
        (the audio thread by making the count odd) and the other side keeps out. */
    std::atomic<int> audioPutBacks{ 0 };
    std::atomic<bool> soundBusy{ false };
    std::atomic<void*> soundBusyThread{ nullptr }; // whose values hold whatever they are
    struct SoundBusy
    {
        explicit SoundBusy (SchluerforgelProcessor& owner);
        ~SoundBusy();
        SchluerforgelProcessor& processor;
    };

    static inline std::atomic<MeetingHook> meetingHook{ nullptr };
    static void meet (Meeting meeting)
    {
        if (auto* hook = meetingHook.load (std::memory_order_relaxed))
            hook (meeting);
    }

    /** A restore's values, for the next block to put back over what the host sent before it,
        with the count of sound changes the restore made. */
    struct Restored
    {
        SoundLibrary::Values values{};
        int soundChange = 0;
    };
    LatestValue<Restored> restoredValues;
    Restored restoredScratch{}; // the audio thread's scratch copy

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SchluerforgelProcessor)
};
