/*
 * Turns a pair of texts into a tuning and passes it between the message thread and the audio
 * thread. Texts go through setTuning() or takeFrom() to install(), which leaves the tuning in
 * tuningForVoices for handOverTo() to collect. Retunings come back the other way:
 * takeRetuningFrom() writes them to tuningFromVoices, and getTuning() and getTuningName() fetch
 * them before they answer. textsLock guards only the texts and inState.
 */
#include "processor/TuningState.h"

#include "processor/BurpSynthesiser.h"
#include "processor/GermanText.h"

#include "tuning/TuningFromTexts.h"

namespace processor
{

juce::String TuningState::equalTemperamentName()
{
    return GermanText::of (schluerf::equalTemperamentName);
}

juce::Result TuningState::setTuning (const juce::String& scale, const juce::String& mapping)
{
    const auto result = schluerf::tuningFromTexts (scale.toStdString(), mapping.toStdString());
    if (! result.ok())
        return juce::Result::fail (GermanText::of (result.error.message.c_str()));

    {
        // All three change under one lock, so that a save running meanwhile cannot pair the new
        // scale with the old mapping.
        const juce::ScopedLock lock (textsLock);
        scaleText = scale;
        mappingText = mapping;
        inState = true;
    }
    install (result.value->tuning, GermanText::of (result.value->name.c_str()));
    return juce::Result::ok();
}

juce::String TuningState::getScaleText() const
{
    const juce::ScopedLock lock (textsLock);
    return scaleText;
}

juce::String TuningState::getMappingText() const
{
    const juce::ScopedLock lock (textsLock);
    return mappingText;
}

void TuningState::install (const schluerf::Tuning& tuning, const juce::String& name)
{
    shownTuning = tuning;
    tuningName = name;
    tuningForVoices.write (tuning);
}

void TuningState::takeTuningFromVoices()
{
    PlayedTuning played;
    if (! tuningFromVoices.read (played))
        return;

    shownTuning = played.tuning;
    // A name sent along wins. Without one, a tuning other than equal temperament goes by the
    // general MIDI name, while equal temperament keeps the name shown before.
    if (played.name[0] != '\0')
        tuningName = juce::String (juce::CharPointer_ASCII (played.name.data())).trim();
    else if (! shownTuning.isEqualTemperament())
        tuningName = GermanText::of (schluerf::midiTuningName);
}

juce::String TuningState::getTuningName()
{
    takeTuningFromVoices();
    return tuningName;
}

const schluerf::Tuning& TuningState::getTuning()
{
    takeTuningFromVoices();
    return shownTuning;
}

void TuningState::handOverTo (BurpSynthesiser& synth) noexcept
{
    if (tuningForVoices.read (incomingTuning))
        synth.getBank().setTuning (incomingTuning);
}

void TuningState::takeRetuningFrom (BurpSynthesiser& synth) noexcept
{
    // retuned outlives the block, so a name from an earlier retuning is cleared before the
    // synthesiser may fill in a new one.
    retuned.name = {};
    if (synth.takeTuningChange (retuned.name))
    {
        retuned.tuning = synth.getBank().getTuning();
        tuningFromVoices.write (retuned);
    }
}

void TuningState::writeInto (juce::XmlElement& state) const
{
    const juce::ScopedLock lock (textsLock);
    if (! inState)
        return;

    auto* element = state.createNewChildElement (tag);
    element->setAttribute (scaleAttribute, scaleText);
    element->setAttribute (mappingAttribute, mappingText);
}

void TuningState::takeFrom (juce::XmlElement& state)
{
    const auto* element = state.getChildByName (tag);
    {
        const juce::ScopedLock lock (textsLock);
        inState = element != nullptr;
        scaleText = inState ? element->getStringAttribute (scaleAttribute) : juce::String();
        mappingText = inState ? element->getStringAttribute (mappingAttribute) : juce::String();
    }

    // A state written by hand or damaged may hold texts that are no tuning: it plays in equal
    // temperament rather than not at all.
    auto result = schluerf::tuningFromTexts (getScaleText().toStdString(), getMappingText().toStdString());
    if (! result.ok())
        result = schluerf::tuningFromTexts ({}, {});
    install (result.value->tuning, GermanText::of (result.value->name.c_str()));

    // Removed only now, because element points into this tree. The loop also clears duplicates: of
    // two TUNING children the first was read and both go.
    while (auto* stale = state.getChildByName (tag))
        state.removeChildElement (stale, true);
}

void TuningState::takeFromSound (const juce::XmlElement& sound)
{
    // A failed setTuning() leaves the previous tuning playing, so equal temperament has to be set
    // explicitly. That also replaces the kept texts with empty ones, unlike takeFrom().
    if (const auto* element = sound.getChildByName (tag))
        if (setTuning (element->getStringAttribute (scaleAttribute), element->getStringAttribute (mappingAttribute))
                .failed())
            setEqualTemperament();
}
} // namespace processor
