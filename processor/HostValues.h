#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterLayout.h"

#include <array>
#include <atomic>
#include <functional>

namespace processor
{

/** Keeps the parameter values the host sees and the instrument's own in step, by one rule:

    1. Whoever sets a value last wins. A value the host sets (a control, automation, a preset of
       its own) or the window sets is never put back; nothing here guesses where a value came from.
    2. A whole sound (a program, an own sound, a restored state) is set at once, under the sound
       lock that saves share, on the thread that asks for it, and is handed to the host there and
       then in the host's own way: on the message thread as the framework tells every value; on a
       host's own thread, where the framework would only report the values later from the audio
       thread, through the host's edit interface (VST3's component handler: every value begun,
       performed and ended as one change, then one "all values changed" for the host to read them
       again); after a restore, every value once more, changed or not, for hosts that only show
       what they are told (LV2 hosts get them as patch messages), while a VST3 host, whose wrapper
       is restoring, reads them all from the edit controller afterwards.
    3. Nothing is told later or from another thread: no value is ever told from the audio thread,
       so no host holds an older value of the instrument's to hand back over a newer one.

    After setStateInformation or setCurrentProgram returns, a host that reads the values (or was
    handed them) reads the new sound, and the instrument plays it from then on, or, where the host
    passes edits on with its next block, from that block on. */
class HostValues
{
public:
    /** The parameters' plain values, in the order of schluerf::Parameters::all. */
    using Values = std::array<float, schluerf::Parameters::all.size()>;

    /** A host's own way of hearing values as edits it makes itself, on the thread it calls the
        instrument from: VST3's component handler. Parameters by their index in schluerf::Parameters::all,
        values as fractions of their range. */
    class Edits
    {
    public:
        virtual ~Edits() = default;
        virtual void beginEdit (std::size_t parameter) = 0;
        virtual void performEdit (std::size_t parameter, float value) = 0;
        virtual void endEdit (std::size_t parameter) = 0;
    };

    explicit HostValues (juce::AudioProcessorValueTreeState& parameters);

    /** The host's edit interface, or null when it offers none (any format but VST3, or a VST3
        host that gave no component handler). Waits for a whole sound being handed over, so the
        interface it replaces may go as soon as this returns. */
    void setEdits (Edits* hostEdits);

    /** Runs `change`, which sets the whole sound (with setWholeSound(), or by restoring a state),
        so that no other change of the whole sound and no save overlaps it. */
    void changeWholeSound (const std::function<void()>& change);

    /** Runs `read` while no whole sound is being set: a save sees one sound, never half of two. */
    void withWholeSound (const std::function<void()>& read);

    /** Sets every parameter to a sound's plain values, as one change for the host, told on this
        thread in the host's own way (a host with an edit interface sets them itself). Only within
        changeWholeSound(). */
    void setWholeSound (const Values& plainValues);

    /** Tells the host every value once more, as it holds: after a restore, whose values the
        framework told only where they changed, and the VST3 wrapper not at all. Only within
        changeWholeSound(). */
    void tellRestoredValues();

    /** The values every parameter holds now. */
    Values currentValues() const;

private:
    /** Tells the host the whole sound as the framework does on the message thread. */
    void setTellingEveryValue (const Values& plainValues);

    /** Hands the whole sound to the host through its edit interface, which sets it. */
    void setThroughHostEdits (Edits& hostEdits, const Values& plainValues);

    /** Hands values (fractions of the ranges) to the host as one edit of every parameter. */
    static void handOver (Edits& hostEdits, const Values& values);

    std::array<juce::RangedAudioParameter*, schluerf::Parameters::all.size()> parameterObjects{};
    std::array<std::atomic<float>*, schluerf::Parameters::all.size()> parameterValues{};
    std::atomic<Edits*> edits{ nullptr };
    juce::CriticalSection soundLock;

    JUCE_DECLARE_NON_COPYABLE (HostValues)
};
} // namespace processor
