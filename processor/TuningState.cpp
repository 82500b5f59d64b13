#include "processor/TuningState.h"

#include "processor/BurpSynthesiser.h"
#include "processor/GermanText.h"

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningFromScale.h"

#include <optional>

namespace
{
const juce::Identifier scaleAttribute ("scale");
const juce::Identifier mappingAttribute ("mapping");

/** The tuning a scale's and a mapping's texts describe, with its name, or why there is none. */
struct TuningFromTexts
{
    schluerf::Tuning tuning;
    juce::String name;
    juce::String error; // empty when the texts are a tuning
};

TuningFromTexts tuningFromTexts (const juce::String& scaleText, const juce::String& mappingText)
{
    TuningFromTexts result;
    if (scaleText.isEmpty() && mappingText.isEmpty())
    {
        result.name = TuningState::equalTemperamentName();
        return result;
    }

    // Without a scale, the mapping lays out twelve equal steps.
    const auto scale = scaleText.isNotEmpty()
                           ? schluerf::parseScalaScale (scaleText.toStdString())
                           : schluerf::TuningResult<schluerf::ScalaScale>{ schluerf::equalTemperamentScale(), {} };
    if (! scale.ok())
    {
        result.error = GermanText::of (("Skala: " + scale.error.message).c_str());
        return result;
    }

    std::optional<schluerf::KeyboardMapping> mapping;
    if (mappingText.isNotEmpty())
    {
        auto parsed = schluerf::parseKeyboardMapping (mappingText.toStdString());
        if (! parsed.ok())
        {
            result.error = GermanText::of (("Tastenbelegung: " + parsed.error.message).c_str());
            return result;
        }
        mapping = std::move (parsed.value);
    }

    const auto tuning = schluerf::tuningFromScale (*scale.value, mapping ? &*mapping : nullptr);
    if (! tuning.ok())
    {
        result.error = GermanText::of (tuning.error.message.c_str());
        return result;
    }

    result.tuning = *tuning.value;
    result.name = GermanText::of (scale.value->description.c_str()).trim();
    if (scaleText.isEmpty() || result.name.isEmpty())
        result.name = scaleText.isEmpty() ? GermanText::of ("Gleichstufig, eigene Tastenbelegung")
                                          : GermanText::of ("Eigene Skala");
    return result;
}
} // namespace

juce::String TuningState::equalTemperamentName()
{
    return GermanText::of ("Gleichstufig");
}

juce::Result TuningState::setTuning (const juce::String& scale, const juce::String& mapping)
{
    const auto result = tuningFromTexts (scale, mapping);
    if (result.error.isNotEmpty())
        return juce::Result::fail (result.error);

    {
        const juce::ScopedLock lock (textsLock);
        scaleText = scale;
        mappingText = mapping;
        inState = true;
    }
    install (result.tuning, result.name);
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
    if (played.name[0] != '\0')
        tuningName = juce::String (juce::CharPointer_ASCII (played.name.data())).trim();
    else if (! shownTuning.isEqualTemperament())
        tuningName = GermanText::of ("MIDI-Stimmung");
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
    auto result = tuningFromTexts (getScaleText(), getMappingText());
    if (result.error.isNotEmpty())
        result = tuningFromTexts ({}, {});
    install (result.tuning, result.name);

    while (auto* stale = state.getChildByName (tag))
        state.removeChildElement (stale, true);
}

void TuningState::takeFromSound (const juce::XmlElement& sound)
{
    if (const auto* element = sound.getChildByName (tag))
        if (setTuning (element->getStringAttribute (scaleAttribute), element->getStringAttribute (mappingAttribute))
                .failed())
            setEqualTemperament();
}
