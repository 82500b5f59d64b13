/*
 * Carries the MPE switch and bend ranges between the threads that set them, the audio thread and
 * the saved state, with atomics in place of locks. Around each block handOverTo() must run first
 * and takeBackFrom() after it, since the second compares with the ranges the first noted.
 * Restoring a state goes through the same setters as any other change.
 */
#include "processor/MpeSettings.h"

#include "processor/BurpSynthesiser.h"

namespace processor
{

namespace
{
    // The mode by its name in a state, in the order of MpeInput::Mode.
    constexpr std::array<const char*, 3> modeNames{ "auto", "on", "off" };
} // namespace

void MpeSettings::setMode (MpeInput::Mode newMode) noexcept
{
    mode = static_cast<int> (newMode);
}

void MpeSettings::setBendRanges (int perNote, int master) noexcept
{
    perNoteBendRange = schluerf::Midi::bendRangeWithinLimits (perNote);
    masterBendRange = schluerf::Midi::bendRangeWithinLimits (master);
    // Counted last, so an audio thread that sees the new count also finds both ranges in place.
    // Several changes between two blocks are taken over as one.
    ++rangeRequests;
}

std::array<float, 128> MpeSettings::getKeyBends() const noexcept
{
    std::array<float, 128> bends{};
    // Each key is read on its own, so the result may mix the bends of two blocks.
    for (std::size_t key = 0; key < bends.size(); ++key)
        bends[key] = keyBends[key].load (std::memory_order_relaxed);
    return bends;
}

void MpeSettings::handOverTo (BurpSynthesiser& synth) noexcept
{
    auto& input = synth.getMpeInput();
    const auto modeNow = getMode();
    // Read once, before the ranges: a change arriving after this line leaves the count ahead of
    // rangeRequestsTaken, and the next block takes it over.
    const int requests = rangeRequests.load();
    if (modeNow != input.getMode() || requests != rangeRequestsTaken)
    {
        input.setMode (modeNow);
        // When only the mode changed, the input keeps its ranges.
        if (requests != rangeRequestsTaken)
            input.setBendRanges (perNoteBendRange.load(), masterBendRange.load());
        rangeRequestsTaken = requests;
        synth.followExpression();
    }
    // Noted for every block, changed or not, as the mark takeBackFrom() measures against.
    perNoteHandedOver = input.getPerNoteBendRange();
    masterHandedOver = input.getMasterBendRange();
}

void MpeSettings::takeBackFrom (const BurpSynthesiser& synth) noexcept
{
    // Bend ranges that RPN 0 or a configuration message set go into the saved state.
    const auto& input = synth.getMpeInput();
    // Copied only if the block itself changed them. If 48 was handed over and 12 is set from
    // outside during the block, the input still says 48 and the 12 survives for the next block.
    if (input.getPerNoteBendRange() != perNoteHandedOver || input.getMasterBendRange() != masterHandedOver)
    {
        perNoteBendRange = input.getPerNoteBendRange();
        masterBendRange = input.getMasterBendRange();
    }
    active = input.isActive();

    const auto bends = synth.getKeyBends();
    for (std::size_t key = 0; key < bends.size(); ++key)
        keyBends[key].store (bends[key], std::memory_order_relaxed);
}

void MpeSettings::writeInto (juce::XmlElement& state) const
{
    // Each value is loaded once, so what is compared with the defaults is also what is written.
    const int modeNow = mode.load();
    const int perNote = perNoteBendRange.load();
    const int master = masterBendRange.load();
    if (modeNow == static_cast<int> (MpeInput::Mode::automatic) && perNote == schluerf::Midi::defaultPerNoteBendRange &&
        master == schluerf::Midi::defaultMasterBendRange)
        return;

    auto* element = state.createNewChildElement (tag);
    element->setAttribute (modeAttribute, modeNames[static_cast<std::size_t> (modeNow)]);
    element->setAttribute (perNoteRangeAttribute, perNote);
    element->setAttribute (masterRangeAttribute, master);
}

void MpeSettings::takeFrom (juce::XmlElement& state)
{
    // These defaults stand wherever the state says nothing usable, so a state without the piece
    // also undoes earlier settings.
    auto modeRead = MpeInput::Mode::automatic;
    int perNote = schluerf::Midi::defaultPerNoteBendRange;
    int master = schluerf::Midi::defaultMasterBendRange;

    if (const auto* element = state.getChildByName (tag))
    {
        const auto modeName = element->getStringAttribute (modeAttribute);
        for (std::size_t i = 0; i < modeNames.size(); ++i)
            if (modeName == modeNames[i])
                modeRead = static_cast<MpeInput::Mode> (i);

        const auto rangeOf = [&] (const juce::Identifier& attribute, int fallback)
        {
            // Digits only, and few enough that the number cannot wrap around: 4294967297 is out of
            // bounds, not 1.
            const auto text = element->getStringAttribute (attribute).trim();
            if (text.isEmpty() || text.length() > 9 || ! text.containsOnly ("0123456789"))
                return fallback;
            const int value = text.getIntValue();
            return value <= schluerf::Midi::maxBendRange ? value : fallback;
        };
        perNote = rangeOf (perNoteRangeAttribute, perNote);
        master = rangeOf (masterRangeAttribute, master);
    }

    // Kept here, not in the parameters' value tree: the state is written with what the voices play.
    while (auto* stale = state.getChildByName (tag))
        state.removeChildElement (stale, true);

    // The setter counts a request even for unchanged numbers, so the next handOverTo() replaces
    // ranges the input got by MIDI.
    setMode (modeRead);
    setBendRanges (perNote, master);
}
} // namespace processor
