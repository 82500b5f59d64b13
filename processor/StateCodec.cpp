#include "processor/StateCodec.h"

#include "instrument/FactorySounds.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "processor/StateNames.h"

#include "common/DecimalNumber.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace processor
{

namespace
{
    /** The most bytes the framework's writer can make of a value: a quote becomes "&quot;", a
    character beyond ASCII at most "&#2047;" for its two bytes. */
    std::size_t escapedBound (const juce::String& text)
    {
        std::size_t bound = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            bound += c < 0x80 ? 6 : 4 * juce::CharPointer_UTF8::getBytesRequiredFor (c);
        }
        return bound;
    }
} // namespace

StateCodec::StateCodec (juce::AudioProcessorValueTreeState& parametersToKeep, std::initializer_list<StatePiece*> parts)
    : parameters (parametersToKeep)
    , pieces (parts)
{
    // A piece whose element is not among the names a state's reader keeps would never come back.
    for ([[maybe_unused]] const auto* piece : pieces)
        jassert (StateNames::findChild (piece->getTag()) != nullptr);
}

std::unique_ptr<juce::XmlElement> StateCodec::writeState (const SoundInUse& sound) const
{
    return write (sound, true);
}

std::unique_ptr<juce::XmlElement> StateCodec::writeSound (const SoundInUse& sound) const
{
    return write (sound, false);
}

std::unique_ptr<juce::XmlElement> StateCodec::write (const SoundInUse& sound, bool whole) const
{
    auto state = parameters.copyState().createXml();
    if (state == nullptr)
        return nullptr;

    for (const auto* piece : pieces)
        if (whole || piece->belongsToSound())
            piece->writeInto (*state);

    StateFormat::put (*state, sound.program, sound.changed, sound.ownSound);
    return state;
}

std::unique_ptr<juce::XmlElement> StateCodec::read (const void* data, int sizeInBytes)
{
    // An attribute named twice reaches the tree once, the first time, as the parameters read it.
    auto reading = StateBlock::read (data, static_cast<std::size_t> (std::max (sizeInBytes, 0)),
                                     parameters.state.getType().toString());
    if (reading.wasRefused())
    {
        remember (reading.refusal, reading.reason);
        return nullptr;
    }

    // A state is taken only if what the instrument then saves it takes back.
    if (const auto crossed = limitCrossedWhenSavedAgain (*reading.state, reading.numElements); crossed.isNotEmpty())
    {
        remember (StateBlock::Refusal::notTakenBack, crossed);
        return nullptr;
    }

    // A value that is not a plain number fits no range: that parameter returns to its default, as
    // it does when the value is missing.
    for (auto* child : reading.state->getChildWithTagNameIterator (StateNames::parameterTag))
        if (child->hasAttribute (StateNames::valueAttribute) &&
            ! plainNumber (child->getStringAttribute (StateNames::valueAttribute)).has_value())
            child->removeAttribute (StateNames::valueAttribute);

    remember (StateBlock::Refusal::none, {});
    return std::move (reading.state);
}

void StateCodec::remember (StateBlock::Refusal refusal, const juce::String& reason)
{
    const juce::ScopedLock lock (lastReadingLock);
    ++lastReading.number;
    lastReading.refusal = refusal;
    lastReading.reason = reason;
}

StateCodec::LastReading StateCodec::getLastReading() const
{
    const juce::ScopedLock lock (lastReadingLock);
    return lastReading;
}

std::optional<double> StateCodec::plainNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* first = trimmed.toRawUTF8();
    const auto* last = first + trimmed.getNumBytesAsUTF8();
    if (first != last && *first == '+')
        ++first;

    // Digits, a point, an exponent: other characters (a comma, an 'x', 'n' of nan and 'i' of
    // inf, a digit of another script) make it no plain number.
    if (first == last ||
        ! std::all_of (first, last,
                       [] (char c)
                       { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'; }))
        return std::nullopt;

    double value = 0.0;
    const auto read = schluerf::readDecimalNumber (first, last, value);
    if (read.ec != std::errc() || read.ptr != last || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

StateFormat::Header StateCodec::restore (juce::XmlElement& state)
{
    const auto header = StateFormat::take (state, schluerf::FactorySounds::getNumPrograms());
    for (auto* piece : pieces)
        piece->takeFrom (state);
    parameters.replaceState (juce::ValueTree::fromXml (state));
    return header;
}

void StateCodec::takeSoundPieces (const juce::XmlElement& sound)
{
    for (auto* piece : pieces)
        if (piece->belongsToSound())
            piece->takeFromSound (sound);
}

StateCodec::Values StateCodec::valuesOf (const juce::XmlElement& state)
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto& info = *schluerf::Parameters::all[i];
        values[i] = info.defaultValue;
        if (const auto* child = state.getChildByAttribute (StateNames::idAttribute, info.id))
            if (const auto value = plainNumber (child->getStringAttribute (StateNames::valueAttribute)))
                values[i] = juce::jlimit (info.range.start, info.range.end, static_cast<float> (*value));
    }
    return values;
}

juce::String StateCodec::limitCrossedWhenSavedAgain (const juce::XmlElement& root, std::size_t numElements) const
{
    // What the instrument adds on saving (a child for each parameter the state lacks, each
    // piece's element, its own root attributes) must keep the state within the reader's limits.
    // Computed from the tree without recursion.
    std::array<bool, schluerf::Parameters::all.size()> present{};
    std::vector<bool> piecePresent (pieces.size(), false);
    for (const auto* child : root.getChildIterator())
    {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            piecePresent[i] = piecePresent[i] || child->hasTagName (pieces[i]->getTag());
        if (child->hasTagName (StateNames::parameterTag))
            for (std::size_t i = 0; i < present.size(); ++i)
                present[i] = present[i] ||
                             child->getStringAttribute (StateNames::idAttribute) == schluerf::Parameters::all[i]->id;
    }
    const auto missing = static_cast<std::size_t> (std::count (present.begin(), present.end(), false)) +
                         static_cast<std::size_t> (std::count (piecePresent.begin(), piecePresent.end(), false));
    if (numElements + missing > StateBlock::maxElements)
        return "saved again, it would hold more than " + juce::String (StateBlock::maxElements) + " elements";

    // Each added element takes less than this much; the root's own attributes are rewritten.
    constexpr std::size_t addedElementBytes = 128, rootAttributeBytes = 1024;
    std::size_t bound = rootAttributeBytes + missing * addedElementBytes;

    std::vector<const juce::XmlElement*> pending{ &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        bound += 2 * static_cast<std::size_t> (element->getTagName().getNumBytesAsUTF8()) + 5;
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            if (element == &root && StateFormat::isHeaderAttribute (name))
                continue;
            // A parameter's value is written anew, as a number of at most 32 characters.
            bound += static_cast<std::size_t> (name.getNumBytesAsUTF8()) + 4 +
                     juce::jmax<std::size_t> (escapedBound (element->getAttributeValue (i)),
                                              name == StateNames::valueAttribute ? 32 : 0);
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    if (bound > StateBlock::maxTextBytes)
        return "saved again, its text could be larger than " + juce::String (StateBlock::maxTextBytes / (1024 * 1024)) +
               " MiB";
    return {};
}
} // namespace processor
