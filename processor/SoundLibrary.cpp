#include "processor/SoundLibrary.h"

#include "instrument/FactorySounds.h"
#include "processor/GermanText.h"
#include "processor/StateBlock.h"

#include <cmath>

namespace processor
{

SoundLibrary::SoundLibrary (juce::AudioProcessorValueTreeState& parameters, StateCodec& stateCodec,
                            HostValues& valuesForTheHost, Listener& instrumentToSet)
    : codec (stateCodec)
    , hostValues (valuesForTheHost)
    , instrument (instrumentToSet)
    , ownSounds (StateFormat::rootTag)
{
    for (std::size_t i = 0; i < schluerf::Parameters::all.size(); ++i)
    {
        parameterValues[i] = parameters.getRawParameterValue (schluerf::Parameters::all[i]->id);
        parameterObjects[i] = parameters.getParameter (schluerf::Parameters::all[i]->id);
    }
}

int SoundLibrary::getNumPrograms()
{
    return schluerf::FactorySounds::getNumPrograms();
}

juce::String SoundLibrary::getProgramName (int index)
{
    return juce::String::fromUTF8 (schluerf::FactorySounds::nameOfProgram (index));
}

std::optional<int> SoundLibrary::findProgram (const juce::String& name)
{
    return schluerf::FactorySounds::findProgram (std::string_view (name.toStdString()));
}

void SoundLibrary::chooseProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    hostValues.changeWholeSound ([this, index] { useProgram (index); });
    instrument.programChanged();
}

void SoundLibrary::takeProgram (int index)
{
    if (juce::isPositiveAndBelow (index, getNumPrograms()))
        hostValues.changeWholeSound ([this, index] { useProgram (index); });
}

void SoundLibrary::useProgram (int index)
{
    currentProgram = index;
    ownSoundName.clear();
    ownSoundValues.reset();
    hostValues.setWholeSound (valuesOfProgram (index));
}

SoundLibrary::Values SoundLibrary::valuesOfProgram (int index)
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = schluerf::FactorySounds::getProgramValue (index, *schluerf::Parameters::all[i]);
    return values;
}

SoundLibrary::Values SoundLibrary::currentValues() const
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    return values;
}

bool SoundLibrary::holdsValues (const Values& expected) const
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // A state keeps a value as text and a host as a fraction of the range; what comes back
        // may differ in the last digits from the value the sound gave.
        const auto& range = schluerf::Parameters::all[i]->range;
        const auto tolerance = 1.0e-5f * (range.end - range.start);
        if (! (std::abs (parameterValues[i]->load() - expected[i]) <= tolerance))
            return false;
    }

    return true;
}

bool SoundLibrary::holdsProgram (int index) const
{
    return holdsValues (valuesOfProgram (index));
}

bool SoundLibrary::isProgramChanged() const
{
    return ! holdsProgram (currentProgram.load());
}

int SoundLibrary::programForValues() const
{
    for (int program = 0; program < getNumPrograms(); ++program)
        if (holdsProgram (program))
            return program;

    return 0;
}

juce::Result SoundLibrary::loadOwnSound (const juce::String& name)
{
    juce::MemoryBlock block;
    const auto reading = ownSounds.read (name, block);
    if (reading.failed())
        return reading;

    const auto sound = StateBlock::read (block.getData(), block.getSize(), StateFormat::rootTag);
    if (sound.wasRefused())
        return juce::Result::fail (GermanText::of ("Das ist kein Klang dieses Instruments."));

    codec.takeSoundPieces (*sound.state);

    const auto values = StateCodec::valuesOf (*sound.state);
    hostValues.changeWholeSound (
        [&]
        {
            hostValues.setWholeSound (values);
            ownSoundName = name.trim();
            ownSoundValues = values;
        });
    return juce::Result::ok();
}

juce::Result SoundLibrary::saveOwnSound (const juce::String& name, bool overwrite)
{
    const auto state = codec.writeSound ({ currentProgram.load(), isProgramChanged(), name.trim() });
    if (state == nullptr)
        return juce::Result::fail (GermanText::of ("Der Klang lässt sich nicht speichern."));

    const auto written = ownSounds.write (name, *state, overwrite);
    if (written.failed())
        return written;

    ownSoundName = name.trim();
    ownSoundValues = currentValues();
    return juce::Result::ok();
}

juce::Result SoundLibrary::renameOwnSound (const juce::String& from, const juce::String& to, bool overwrite)
{
    const auto renamed = ownSounds.rename (from, to, overwrite);
    if (renamed.wasOk() && ownSoundName == from.trim())
        ownSoundName = to.trim();
    return renamed;
}

juce::Result SoundLibrary::deleteOwnSound (const juce::String& name)
{
    // The sound in use keeps its values; it is no longer a sound of its own, but changed.
    const auto removed = ownSounds.remove (name);
    if (removed.wasOk() && ownSoundName == name.trim())
    {
        ownSoundName.clear();
        ownSoundValues.reset();
    }
    return removed;
}

juce::String SoundLibrary::getSoundName() const
{
    return ownSoundName.isNotEmpty() ? ownSoundName : getProgramName (currentProgram.load());
}

bool SoundLibrary::isSoundChanged() const
{
    if (ownSoundName.isEmpty())
        return isProgramChanged();

    return ! (ownSoundValues.has_value() && holdsValues (*ownSoundValues));
}

StateCodec::SoundInUse SoundLibrary::getSoundInUse() const
{
    return { currentProgram.load(), isProgramChanged(), ownSoundName };
}

void SoundLibrary::restore (const StateFormat::Header& header)
{
    // The state's program becomes the current one without being applied: the values are the
    // state's. A state that names none (every state written before programs were saved, or one
    // naming a program there is not) stands for the program whose values it holds, else for the
    // standard program, changed; either way no host can then apply a program over these values by
    // choosing the one it is told is current.
    const auto program = header.program.value_or (programForValues());
    if (currentProgram.exchange (program) != program)
        instrument.programChanged();

    // The own sound the values came from keeps its name; whether they were changed since shows
    // against the sound's file, or, when that is gone, counts from here.
    ownSoundName = header.sound;
    ownSoundValues.reset();
    if (ownSoundName.isNotEmpty())
    {
        juce::MemoryBlock block;
        const auto fileRead = ownSounds.read (ownSoundName, block);
        const auto sound = fileRead.wasOk() ? StateBlock::read (block.getData(), block.getSize(), StateFormat::rootTag)
                                            : StateBlock::Reading{};
        ownSoundValues = sound.state != nullptr ? StateCodec::valuesOf (*sound.state) : currentValues();
    }
}
} // namespace processor
