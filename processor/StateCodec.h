#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"
#include "processor/StateFormat.h"
#include "processor/StatePiece.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <vector>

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
    /** The values of every parameter, in the order of Parameters::all. */
    using Values = std::array<float, Parameters::all.size()>;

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
        counts once, and a parameter's value that is not a number is left out (the parameter then
        returns to its default). */
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes) const;

    /** Restores a state read(): every piece takes its own, the parameters the rest. Returns what
        the root said of the sound; the caller keeps other threads out while this runs. */
    StateFormat::Header restore (juce::XmlElement& state);

    /** Takes what a sound's file brings besides its values (its tuning) from a sound being
        loaded. */
    void takeSoundPieces (const juce::XmlElement& sound);

    /** The values a state gives the parameters, as the value tree would read them: a parameter's
        child by its ID; a value that is missing or not a number gives the default, one outside
        the range its nearest end. */
    static Values valuesOf (const juce::XmlElement& state);

private:
    std::unique_ptr<juce::XmlElement> write (const SoundInUse& sound, bool whole) const;

    /** Whether the instrument, having taken this state, can save it and take it back again. */
    bool fitsWhenSavedAgain (const juce::XmlElement& root, std::size_t numElements) const;

    juce::AudioProcessorValueTreeState& parameters;
    std::vector<StatePiece*> pieces;
};
