#pragma once

#include <juce_core/juce_core.h>

#include "instrument/Midi.h"
#include "processor/MpeInput.h"
#include "processor/StatePiece.h"

#include <array>
#include <atomic>

namespace processor
{

class BurpSynthesiser;

/** How the keys' own expression arrives (MPE automatic, on or off) and how far the MPE zones'
    member and master channels bend, as the musician set them, a restored state brought them or
    RPN 0 on the audio thread changed them; whether MPE plays and how far each key is bent, for
    the window. The switch and the ranges are the MPE piece of the saved state:
    <MPE mode="on" perNoteBendRange="48" masterBendRange="2"/>, written only where they differ
    from a fresh instrument's. */
class MpeSettings final : public StatePiece
{
public:
    /** Automatic (MPE where a configuration message made a zone), on, or off. */
    void setMode (MpeInput::Mode mode) noexcept;
    MpeInput::Mode getMode() const noexcept { return static_cast<MpeInput::Mode> (mode.load()); }

    /** The bend ranges in semitones (0 to schluerf::Midi::maxBendRange) of the MPE zones' member and master
        channels, as set here, in the saved state or by RPN 0. */
    void setBendRanges (int perNote, int master) noexcept;
    int getPerNoteBendRange() const noexcept { return perNoteBendRange.load(); }
    int getMasterBendRange() const noexcept { return masterBendRange.load(); }

    /** Whether the voices played MPE in the last block. */
    bool isActive() const noexcept { return active.load(); }

    /** How far each key's newest sounding note is bent now, in semitones (0 for a silent key). */
    std::array<float, 128> getKeyBends() const noexcept;

    //==============================================================================
    // The audio thread's side: neither allocates nor locks.

    /** Before a block: gives the synthesiser's MPE input the switch and the ranges set since. */
    void handOverTo (BurpSynthesiser& synth) noexcept;

    /** After a block: the ranges that RPN 0 or a configuration message set, whether MPE plays and
        how far each key is bent. */
    void takeBackFrom (const BurpSynthesiser& synth) noexcept;

    //==============================================================================
    // The piece of the saved state. A state without it (every state before MPE) plays as a
    // fresh instrument does; a mode it does not know is automatic, a range out of bounds the
    // default.

    static constexpr const char* tag = "MPE";
    static constexpr const char* modeAttribute = "mode";
    static constexpr const char* perNoteRangeAttribute = "perNoteBendRange";
    static constexpr const char* masterRangeAttribute = "masterBendRange";

    const char* getTag() const noexcept override { return tag; }
    bool belongsToSound() const noexcept override { return false; }
    void writeInto (juce::XmlElement& state) const override;
    void takeFrom (juce::XmlElement& state) override;

private:
    std::atomic<int> mode{ static_cast<int> (MpeInput::Mode::automatic) };
    std::atomic<int> perNoteBendRange{ schluerf::Midi::defaultPerNoteBendRange };
    std::atomic<int> masterBendRange{ schluerf::Midi::defaultMasterBendRange };

    /** Each change of the ranges from outside the audio thread is counted, so that the audio
        thread takes it over. */
    std::atomic<int> rangeRequests{ 0 };
    int rangeRequestsTaken = 0;                      // the audio thread's
    int perNoteHandedOver = 0, masterHandedOver = 0; // the audio thread's: the input's ranges before the block

    std::atomic<bool> active{ false };
    std::array<std::atomic<float>, 128> keyBends{};
};
} // namespace processor
