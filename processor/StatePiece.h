#pragma once

#include <juce_core/juce_core.h>

namespace processor
{

/** A part of the instrument that keeps its own piece of the saved state: one child element of the
    state's root, which it writes itself and reads back itself. StateCodec composes the pieces
    into the state; a new setting that is saved with the session is a new piece there.

    A piece reads from the state it is given and takes its element out of it, so that the
    parameters' value tree never holds it as well (it would be written twice). A state without the
    piece's element is one from before the piece: the part then is as in a fresh instrument. */
class StatePiece
{
public:
    virtual ~StatePiece() = default;

    /** The tag of the piece's element. */
    virtual const char* getTag() const noexcept = 0;

    /** Whether the piece goes into a sound's file as well as into a session (a sound brings its
        tuning along, but not how the keys' expression arrives). */
    virtual bool belongsToSound() const noexcept = 0;

    /** Adds the piece's element to the state's root, when there is something to keep. */
    virtual void writeInto (juce::XmlElement& state) const = 0;

    /** Reads the piece from a state that is being restored, and removes its elements from it. */
    virtual void takeFrom (juce::XmlElement& state) = 0;

    /** Reads the piece from one of the musician's own sounds being loaded (only a piece that
        belongsToSound()); a sound without it leaves the part as it is. */
    virtual void takeFromSound (const juce::XmlElement&) {}
};
} // namespace processor
