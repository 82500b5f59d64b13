#pragma once

#include <juce_core/juce_core.h>

#include "common/LatestValue.h"
#include "processor/StatePiece.h"
#include "tuning/Tuning.h"
#include "tuning/TuningMessages.h"

namespace processor
{

class BurpSynthesiser;

/** Where the instrument's keys sound: a Scala scale and a keyboard mapping, kept as their files'
    texts, made into the tuning the voices play and named in German for the window.

    Set from the message thread (the window, a loaded sound) or by a restored state; a tuning set
    here reaches the voices at the next block, for the notes that start from then on. MIDI Tuning
    Standard messages retune the voices on the audio thread, and what they did comes back here.
    The texts are the tuning's piece of the saved state: <TUNING scale="..." mapping="..."/>. */
class TuningState final : public StatePiece
{
public:
    /** Tunes the keys by a Scala scale and a keyboard mapping, given as their files' texts: an
        empty scale is twelve equal steps, an empty mapping lays the scale out from middle C. On
        an error nothing changes and the result says, in German, which line is wrong and how. */
    juce::Result setTuning (const juce::String& scale, const juce::String& mapping);

    /** A new scale with the mapping in use, or a new mapping for the scale in use. */
    juce::Result loadScale (const juce::String& scale) { return setTuning (scale, getMappingText()); }
    juce::Result loadMapping (const juce::String& mapping) { return setTuning (getScaleText(), mapping); }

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
    static juce::String equalTemperamentName();

    //==============================================================================
    // The audio thread's side: neither allocates nor locks.

    /** Gives the voices the tuning set since the last block, if any. */
    void handOverTo (BurpSynthesiser& synth) noexcept;

    /** Takes back what MIDI Tuning Standard messages did to the voices' tuning in this block. */
    void takeRetuningFrom (BurpSynthesiser& synth) noexcept;

    //==============================================================================
    // The piece of the saved state. A state without it plays in equal temperament; one whose
    // texts are no tuning (written by hand, damaged) too, and keeps its texts for the next save.

    static constexpr const char* tag = "TUNING";
    static constexpr const char* scaleAttribute = "scale";
    static constexpr const char* mappingAttribute = "mapping";

    const char* getTag() const noexcept override { return tag; }
    bool belongsToSound() const noexcept override { return true; }
    void writeInto (juce::XmlElement& state) const override;
    void takeFrom (juce::XmlElement& state) override;

    /** A sound saved with a tuning brings it along; one from before tunings leaves the tuning in
        use as it is, and one whose tuning is no longer a tuning plays in equal temperament. */
    void takeFromSound (const juce::XmlElement& sound) override;

private:
    /** Makes a tuning the one the voices play and the window shows. */
    void install (const schluerf::Tuning& tuning, const juce::String& name);

    /** Takes over what MIDI Tuning Standard messages did to the voices' tuning. */
    void takeTuningFromVoices();

    /** The texts, and whether the state holds them at all: a fresh instrument's does not, but
        one tuned back to equal temperament does (a sound saved then brings equal temperament
        along). Read by a save on the host's thread, so kept under a lock of their own. */
    juce::CriticalSection textsLock;
    juce::String scaleText, mappingText;
    bool inState = false;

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
};
} // namespace processor
