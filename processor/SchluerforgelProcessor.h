#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "common/LatestValue.h"
#include "engine/VoiceSettings.h"
#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/OutputStage.h"
#include "processor/OwnSounds.h"
#include "processor/Parameters.h"
#include "tuning/Tuning.h"
#include "tuning/TuningMessages.h"

#include <array>
#include <atomic>
#include <limits>
#include <optional>

/** The instrument's audio processor: twelve parameters, a 32-voice burp synthesiser and the
    output stage (cellar reverb, smoothed output gain, soft clip), with the framework's plumbing
    around them: buses, MIDI, the on-screen keyboard, programs and saved state; the plug-in adds the window. */
class SchluerforgelProcessor
    : public juce::AudioProcessor
    , private juce::AsyncUpdater
    , private juce::AudioProcessorParameter::Listener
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
    static constexpr const char* stateType = "SCHLUERFORGEL";

    /** `rendering` chooses how the voices are rendered: in SIMD lanes, or (to compare and measure)
        by the scalar reference voice. */
    explicit SchluerforgelProcessor (BurpSynthesiser::Rendering rendering = BurpSynthesiser::Rendering::lanes);
    ~SchluerforgelProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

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

    /** Whether the values differ from the current program's: a knob was turned, or automation
        moved one, since the program was chosen. */
    bool isProgramChanged() const;

    //==============================================================================
    // Sounds, from the message thread: the factory sounds (the programs) and the musician's own.

    /** The values of every parameter, in the order of Parameters::all. */
    using Values = std::array<float, Parameters::all.size()>;

    /** A factory sound chosen in the window: as a host choosing that program, and applied even
        when it is the current program, as the musician asked for it again. */
    void chooseProgram (int index);

    /** Loads one of the musician's own sounds: its values as one change for the host, and its
        tuning. On an error (the file went missing or bad) nothing changes and the result says
        why, in German. */
    juce::Result loadOwnSound (const juce::String& name);

    /** Saves the sound as it is now as one of the musician's own sounds, which it then is. */
    juce::Result saveOwnSound (const juce::String& name, bool overwrite);

    /** Renames or deletes an own sound; the sound in use keeps its values and follows a rename. */
    juce::Result renameOwnSound (const juce::String& from, const juce::String& to, bool overwrite);
    juce::Result deleteOwnSound (const juce::String& name);

    OwnSounds& getOwnSounds() noexcept { return ownSounds; }

    /** The name of the sound in use: the own sound's, else the current program's. */
    juce::String getSoundName() const;

    /** Whether the sound in use is one of the musician's own. */
    bool isOwnSound() const { return ownSoundName.isNotEmpty(); }

    /** Whether a knob was turned since the sound in use was chosen, loaded or saved. */
    bool isSoundChanged() const;

    //==============================================================================
    // Tuning, from the message thread. A tuning set here reaches the voices at the next block,
    // for the notes that start from then on, and goes into the saved state as its texts.

    /** Tunes the keys by a Scala scale and a keyboard mapping, given as their files' texts: an
        empty scale is twelve equal steps, an empty mapping lays the scale out from middle C. On
        an error nothing changes and the result says, in German, which line is wrong and how. */
    juce::Result setTuning (const juce::String& scaleText, const juce::String& mappingText);

    /** A new scale with the mapping in use, or a new mapping for the scale in use. */
    juce::Result loadScale (const juce::String& scaleText) { return setTuning (scaleText, getMappingText()); }
    juce::Result loadMapping (const juce::String& mappingText) { return setTuning (getScaleText(), mappingText); }

    /** Back to plain equal temperament, A4 = 440 Hz. */
    void setEqualTemperament() { setTuning ({}, {}); }

    juce::String getScaleText() const;
    juce::String getMappingText() const;

    /** What the window calls the tuning: "Gleichstufig", the scale's own description, or the
        name MIDI Tuning Standard messages gave it. */
    juce::String getTuningName();

    /** Where every key sounds, as the voices play it: MIDI Tuning Standard messages included. */
    const schluerf::Tuning& getTuning();

    /** The name equal temperament goes by. */
    static juce::String equalTemperamentName() { return juce::String::fromUTF8 ("Gleichstufig"); }

    //==============================================================================
    // MPE, from the message thread; the switch and the bend ranges go into the saved state.

    /** Automatic (MPE where a configuration message made a zone), on, or off. */
    void setMpeMode (MpeInput::Mode mode);
    MpeInput::Mode getMpeMode() const noexcept { return static_cast<MpeInput::Mode> (mpeMode.load()); }

    /** The bend ranges in semitones of the MPE zones' member and master channels, as set here, in
        the saved state or by RPN 0. */
    void setMpeBendRanges (int perNote, int master);
    int getPerNoteBendRange() const noexcept { return perNoteBendRange.load(); }
    int getMasterBendRange() const noexcept { return masterBendRange.load(); }

    /** Whether the voices played MPE in the last block. */
    bool isMpeActive() const noexcept { return mpeActive.load(); }

    /** How far each key's newest sounding note is bent now, in semitones (0 for a silent key). */
    std::array<float, 128> getKeyBends() const;

    /** Voices that currently have a note assigned (sounding or fading). */
    int getNumActiveVoices() const;

    /** What the voices were given at the start of the last block; for tests and tools. */
    const schluerf::VoiceSettings& getVoiceSettings() const noexcept { return voiceSettings; }
    const juce::Synthesiser& getSynthesiser() const noexcept { return synth; }

    juce::AudioProcessorValueTreeState apvts;
    juce::MidiKeyboardState keyboardState;

private:
    /** A parameter's value, in its own units. */
    float valueOf (const Parameters::Info& parameter) const noexcept;

    /** Makes the voices' settings and the output stage's from the parameters' values. */
    void updateParameters();

    /** Sets every parameter to a program's value, as one change for the host. */
    void applyProgram (int index);

    /** The values a saved state gives the parameters, as the value tree would read them. */
    static Values valuesOfState (const juce::XmlElement& state);

    /** Sets every parameter, as one change for the host. */
    void applyValues (const Values& values);

    /** The values every parameter holds now. */
    Values currentValues() const;

    /** Whether every parameter holds these values (within what a save and a host's round trip
        may change). */
    bool holdsValues (const Values& values) const;

    /** Tells the host every value again, from the message thread. */
    void handleAsyncUpdate() override;

    /** Whether every parameter holds the value the program gives it. */
    bool holdsProgram (int index) const;

    /** Makes the tuning the state's texts describe the one the voices play and the window shows;
        texts that are not a valid tuning give equal temperament. */
    void installTuningFromState();

    /** Takes over what MIDI Tuning Standard messages did to the voices' tuning. */
    void takeTuningFromVoices();

    /** The program a state that names none stands for: the first whose values it holds, else the
        standard program, changed. */
    int programForValues() const;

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

    /** The musician's own sound in use, and the values it was loaded or saved with; none while a
        program is in use. */
    OwnSounds ownSounds;
    juce::String ownSoundName;
    std::optional<Values> ownSoundValues;

    /** The program last chosen, or named by the state last restored; turning a knob afterwards
        does not change it. */
    std::atomic<int> currentProgram{ 0 };

    /** The tuning on its way to the voices, and back from them when MIDI retuned it. */
    struct PlayedTuning
    {
        schluerf::Tuning tuning;
        schluerf::TuningName name{}; // empty: the tuning keeps its name
    };
    LatestValue<schluerf::Tuning> tuningForVoices;
    LatestValue<PlayedTuning> tuningFromVoices;
    schluerf::Tuning incomingTuning; // the audio thread's scratch copy
    PlayedTuning retuned;            // the audio thread's scratch copy

    /** The tuning as the window shows it, kept on the message thread. */
    schluerf::Tuning shownTuning;
    juce::String tuningName = equalTemperamentName();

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

    /** The MPE switch and bend ranges: set from the message thread (each change of the ranges
        counted, so that the audio thread takes it over) and by RPN 0 on the audio thread. */
    void takeMpeFromState (juce::XmlElement& state);
    void publishKeyBends() noexcept;

    std::atomic<int> mpeMode{ static_cast<int> (MpeInput::Mode::automatic) };
    std::atomic<int> perNoteBendRange{ MpeInput::defaultPerNoteRange };
    std::atomic<int> masterBendRange{ MpeInput::defaultMasterRange };
    std::atomic<int> mpeRangeRequests{ 0 };
    int mpeRangeRequestsTaken = 0; // the audio thread's
    std::atomic<bool> mpeActive{ false };
    std::array<std::atomic<float>, 128> keyBends{};

    /** A restore's values, for the next block to put back over what the host sent before it,
        with the count of sound changes the restore made. */
    struct Restored
    {
        Values values{};
        int soundChange = 0;
    };
    LatestValue<Restored> restoredValues;
    Restored restoredScratch{}; // the audio thread's scratch copy

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SchluerforgelProcessor)
};
