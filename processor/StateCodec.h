#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterLayout.h"
#include "processor/StateBlock.h"
#include "processor/StateFormat.h"
#include "processor/StatePiece.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace processor
{

/** The saved state, composed of its pieces: the parameters' values (the value tree's PARAM
    children, with whatever a later release added), the pieces the parts keep themselves (the
    tuning, the MPE settings; see StatePiece), and on the root which sound is in use and the
    format's version (StateFormat).

    It writes the state a session keeps and the state one of the musician's own sounds keeps (the
    same without the pieces that do not belong to a sound), and reads a state from outside: the
    block checked by StateBlock, then refused if what the instrument would save of it could not be
    taken back, then handed piece by piece to its parts. */
class StateCodec
{
public:
    /** The values of every parameter, in the order of schluerf::Parameters::all. */
    using Values = std::array<float, schluerf::Parameters::all.size()>;

    StateCodec (juce::AudioProcessorValueTreeState& parameters, std::initializer_list<StatePiece*> pieces);

    /** What the root of a state says of the sound in use. */
    struct SoundInUse
    {
        int program = 0;
        bool changed = false;
        juce::String ownSound; // empty: a factory sound
    };

    /** The state a session keeps; null if the framework could not make one. */
    std::unique_ptr<juce::XmlElement> writeState (const SoundInUse& sound) const;

    /** The state one of the musician's own sounds keeps in its file. */
    std::unique_ptr<juce::XmlElement> writeSound (const SoundInUse& sound) const;

    /** Reads a block from outside, as a host or the standalone application hands it over: null
        when it is refused, else its root element, ready for restore(). An attribute named twice
        counts once, and a parameter's value that is not a plain number is left out (the parameter
        then returns to its default). Whether it was taken, and why not, is kept for
        getLastReading(). */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** How the last block handed to read() went: how many blocks were read so far (0: none yet),
        and why the last was refused; `reason` is empty when it was taken. For the window, which
        shows a refusal where the musician looks, and the renderer, which stops at one. Safe to
        call from any thread. */
    struct LastReading
    {
        int number = 0;
        StateBlock::Refusal refusal = StateBlock::Refusal::none;
        juce::String reason; // in English, as StateBlock gives it; germanReason() words the refusal
    };
    LastReading getLastReading() const;

    /** Restores a state read(): every piece takes its own, the parameters the rest. Returns what
        the root said of the sound; the caller keeps other threads out while this runs. */
    StateFormat::Header restore (juce::XmlElement& state);

    /** Takes what a sound's file brings besides its values (its tuning) from a sound being
        loaded. */
    void takeSoundPieces (const juce::XmlElement& sound);

    /** The values a state gives the parameters, as the value tree would read them: a parameter's
        child by its ID; a value that is missing or not a plain number gives the default, one
        outside the range its nearest end. */
    static Values valuesOf (const juce::XmlElement& state);

    /** A parameter's value as a state writes it: a finite decimal number ("0.25", "-12", "1e-3"),
        blanks around it allowed; nothing for anything else ("", "1,5", "0x10", "nan", "-inf",
        digits of other scripts), which the parameter reads as missing. */
    static std::optional<double> plainNumber (const juce::String& text);

private:
    std::unique_ptr<juce::XmlElement> write (const SoundInUse& sound, bool whole) const;

    /** Whether the instrument, having taken this state, can save it and take it back again:
        nothing when it can, else which limit the state saved again would cross. */
    juce::String limitCrossedWhenSavedAgain (const juce::XmlElement& root, std::size_t numElements) const;

    void remember (StateBlock::Refusal refusal, const juce::String& reason);

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<StatePiece*> pieces;

    juce::CriticalSection lastReadingLock;
    LastReading lastReading;
};
} // namespace processor
