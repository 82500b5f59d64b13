#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/HostValues.h"
#include "processor/OwnSounds.h"
#include "processor/ParameterLayout.h"
#include "processor/StateCodec.h"

#include <array>
#include <atomic>
#include <functional>
#include <optional>

namespace processor
{

/** The sounds the instrument plays: "Standard" and the factory sounds (the host's programs), and
    the musician's own sounds in their folder; which one is in use, and whether a knob was turned
    since it was chosen, loaded or saved (the changed mark).

    Choosing or loading a sound sets every parameter as one change for the host (see HostValues,
    which also keeps other threads from seeing half of it). Everything here runs on the message
    thread but setting a program and restoring, which the instrument does for the host. */
class SoundLibrary
{
public:
    using Values = StateCodec::Values;

    /** What the library needs of the instrument whose sound it sets: to hear of a program
        changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Tells the host that the current program is another one. */
        virtual void programChanged() = 0;
    };

    SoundLibrary (juce::AudioProcessorValueTreeState& parameters, StateCodec& codec, HostValues& hostValues,
                  Listener& instrument);

    //==============================================================================
    // The factory sounds, which are the host's programs.

    static int getNumPrograms();

    /** The name of a program, or an empty string for a program there is not. */
    static juce::String getProgramName (int index);

    /** The program with a name, letter case aside; nothing for a name no program has. */
    static std::optional<int> findProgram (const juce::String& name);

    /** The program last chosen, or named by the state last restored; turning a knob afterwards
        does not change it. */
    int getCurrentProgram() const noexcept { return currentProgram.load(); }

    /** A factory sound chosen in the window: as a host choosing that program, and applied even
        when it is the current program, as the musician asked for it again. */
    void chooseProgram (int index);

    /** Makes a program the sound in use with its values, as a host sets a program: the host is
        not told of a program change it made itself. */
    void takeProgram (int index);

    /** Whether the values differ from the current program's: a knob was turned, or automation
        moved one, since the program was chosen. */
    bool isProgramChanged() const;

    //==============================================================================
    // The musician's own sounds.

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

    //==============================================================================
    // The sound in use.

    /** The name of the sound in use: the own sound's, else the current program's. */
    juce::String getSoundName() const;

    /** Whether the sound in use is one of the musician's own. */
    bool isOwnSound() const { return ownSoundName.isNotEmpty(); }

    /** Whether a knob was turned since the sound in use was chosen, loaded or saved. */
    bool isSoundChanged() const;

    /** What a saved state says of the sound in use. */
    StateCodec::SoundInUse getSoundInUse() const;

    /** Takes the sound a restored state names, its values already in place: its program becomes
        the current one without being applied, and the own sound it came from keeps its name. */
    void restore (const StateFormat::Header& header);

    /** The values every parameter holds now. */
    Values currentValues() const;

private:
    /** Makes a program the sound in use with its values, within a change of the whole sound. */
    void useProgram (int index);

    /** Whether every parameter holds these values (within what a save and a host's round trip
        may change). */
    bool holdsValues (const Values& values) const;

    /** Whether every parameter holds the value the program gives it. */
    bool holdsProgram (int index) const;

    /** The program a state that names none stands for: the first whose values it holds, else the
        standard program, changed. */
    int programForValues() const;

    static Values valuesOfProgram (int index);

    StateCodec& codec;
    HostValues& hostValues;
    Listener& instrument;
    std::array<std::atomic<float>*, schluerf::Parameters::all.size()> parameterValues{};
    std::array<juce::RangedAudioParameter*, schluerf::Parameters::all.size()> parameterObjects{};

    std::atomic<int> currentProgram{ 0 };

    /** The musician's own sound in use, and the values it was loaded or saved with; none while a
        program is in use. */
    OwnSounds ownSounds;
    juce::String ownSoundName;
    std::optional<Values> ownSoundValues;
};
} // namespace processor
