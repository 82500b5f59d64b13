#include "processor/StateCodec.h"

#include "processor/FactorySounds.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

std::unique_ptr<juce::XmlElement> StateCodec::read (const void* data, int sizeInBytes) const
{
    auto reading = StateBlock::read (data, static_cast<std::size_t> (std::max (sizeInBytes, 0)),
                                     parameters.state.getType().toString());
    if (reading.wasRefused())
        return nullptr;

    // A state is taken only if what the instrument then saves it takes back.
    if (! fitsWhenSavedAgain (*reading.state, reading.numElements))
        return nullptr;

    for (auto* child : reading.state->getChildIterator())
    {
        // An attribute named twice counts once, the first time, as the parameters read it; left
        // in, the next save would write the second one instead of the parameter's value.
        juce::NamedValueSet attributes;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            if (! attributes.contains (child->getAttributeName (i)))
                attributes.set (child->getAttributeName (i), child->getAttributeValue (i));

        // A value that is not a number fits no range: that parameter returns to its default, as
        // it does when the value is missing.
        child->removeAllAttributes();
        for (const auto& attribute : attributes)
            if (! (attribute.name == juce::Identifier ("value") && std::isnan (static_cast<double> (attribute.value))))
                child->setAttribute (attribute.name, attribute.value.toString());
    }

    return std::move (reading.state);
}

StateFormat::Header StateCodec::restore (juce::XmlElement& state)
{
    const auto header = StateFormat::take (state, FactorySounds::getNumPrograms());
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
        const auto& info = *Parameters::all[i];
        values[i] = info.defaultValue;
        if (const auto* child = state.getChildByAttribute ("id", info.id))
        {
            const auto value = child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
            if (std::isfinite (value))
                values[i] = juce::jlimit (info.range.start, info.range.end, static_cast<float> (value));
        }
    }
    return values;
}

bool StateCodec::fitsWhenSavedAgain (const juce::XmlElement& root, std::size_t numElements) const
{
    // What the instrument adds on saving (a child for each parameter the state lacks, each
    // piece's element, its own root attributes) must keep the state within the reader's limits.
    // Computed from the tree without recursion.
    std::array<bool, Parameters::all.size()> present{};
    std::vector<bool> piecePresent (pieces.size(), false);
    for (const auto* child : root.getChildIterator())
    {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            piecePresent[i] = piecePresent[i] || child->hasTagName (pieces[i]->getTag());
        if (child->hasTagName ("PARAM"))
            for (std::size_t i = 0; i < present.size(); ++i)
                present[i] = present[i] || child->getStringAttribute ("id") == Parameters::all[i]->id;
    }
    const auto missing = static_cast<std::size_t> (std::count (present.begin(), present.end(), false)) +
                         static_cast<std::size_t> (std::count (piecePresent.begin(), piecePresent.end(), false));
    if (numElements + missing > StateBlock::maxElements)
        return false;

    // Each added element takes less than this much; the root's own attributes are rewritten.
    constexpr std::size_t addedElementBytes = 128, rootAttributeBytes = 1024;
    std::size_t bound = rootAttributeBytes + missing * addedElementBytes;

    std::vector<const juce::XmlElement*> pending{ &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->isTextElement())
        {
            bound += escapedBound (element->getText());
            continue;
        }

        bound += 2 * static_cast<std::size_t> (element->getTagName().getNumBytesAsUTF8()) + 5;
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            if (element == &root && StateFormat::isHeaderAttribute (name))
                continue;
            // A parameter's value is written anew, as a number of at most 32 characters.
            bound += static_cast<std::size_t> (name.getNumBytesAsUTF8()) + 4 +
                     juce::jmax<std::size_t> (escapedBound (element->getAttributeValue (i)), name == "value" ? 32 : 0);
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return bound <= StateBlock::maxTextBytes;
}
